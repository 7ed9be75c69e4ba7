// The registration checked by the desktop's own tools: desktop-file-validate,
// xdg-mime and GLib's gio, in a private HOME with the XDG base variables unset
// so that the tools look exactly where a fresh login would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_associations/desktop_entry.hpp"
#include "file_associations/file_associations.hpp"
#include "file_associations/registration.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace quorvane::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kEntry = ".local/share/applications/quorvane-ledgix.desktop";

bool on_path(const std::string& program) {
  const char* path = ::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

struct ToolResult {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // standard output and error together
};

// A tool started with its standard output and error on a pipe, so that
// several can run at once.
struct StartedTool {
  pid_t pid = -1;
  int output = -1;
};

StartedTool start_tool(std::vector<std::string> arguments, char* const* environment) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
  posix_spawn_file_actions_adddup2(&actions, channel[1], 2);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  return {spawned == 0 ? child : -1, channel[0]};
}

ToolResult finish_tool(const StartedTool& tool) {
  ToolResult result;
  if (tool.output < 0) return result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(tool.output, buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(tool.output);
  if (tool.pid < 0) return result;
  int status = 0;
  ::waitpid(tool.pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

ToolResult run_tool(std::vector<std::string> arguments) {
  return finish_tool(start_tool(std::move(arguments), environ));
}

std::optional<std::string> file_text(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Launched programs start detached from the launcher: wait for the record
// (renamed into place whole), giving up after a generous while.
std::optional<std::string> await_file(const fs::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (auto text = file_text(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// A private HOME, and none of the variables that would send the tools to
// another folder or to one desktop's own configuration.
class PrivateSession {
 public:
  TempDir home;
  TempDir work;

  fs::path entry_file() const { return home.path() / kEntry; }

  // A program at `folder_name`/record-me that records the arguments it was
  // started with, NUL-separated, in `record()`.
  std::string recording_program(const std::string& folder_name) const {
    const fs::path folder = work.path() / "programs" / folder_name;
    fs::create_directories(folder);
    const fs::path program = folder / "record-me";
    const std::string out = record().string();
    std::ofstream(program, std::ios::binary)
        << "#!/bin/sh\n"
        << "printf '%s\\0' \"$0\" \"$@\" > '" << out << ".part' && mv '" << out << ".part' '" << out
        << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return program.string();
  }
  fs::path record() const { return work.path() / "record"; }

 private:
  ScopedEnv home_variable_{"HOME", home.str()};
  ScopedEnv data_home_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv current_desktop_{"XDG_CURRENT_DESKTOP", std::nullopt};
  ScopedEnv desktop_session_{"DESKTOP_SESSION", std::nullopt};
  ScopedEnv kde_session_{"KDE_FULL_SESSION", std::nullopt};
  ScopedEnv gnome_session_{"GNOME_DESKTOP_SESSION_ID", std::nullopt};
};

// ---------------------------------------------------------- validation

TEST(DesktopFileValidate, AcceptsTheRegisteredEntry) {
  if (!on_path("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate not installed";
  PrivateSession session;
  const Outcome<std::string> reply = associate_files();
  ASSERT_TRUE(reply.ok()) << reply.error();

  const ToolResult check = run_tool({"desktop-file-validate", session.entry_file().string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output;
}

struct ProgramCase {
  const char* name;
  std::string folder;  // the recording program's folder, holding the characters
};

void PrintTo(const ProgramCase& row, std::ostream* out) { *out << row.name; }

class ValidatedExec : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ValidatedExec, HasNoReservedCharacterOutsideQuotes) {
  if (!on_path("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate not installed";
  PrivateSession session;
  const std::string program = (session.work.path() / GetParam().folder / "q").string();
  ASSERT_TRUE(register_desktop_entry(program).ok());

  const ToolResult check = run_tool({"desktop-file-validate", session.entry_file().string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output;
}

// Folders for the validator; the launch table below uses the same list bar
// the percent sign.
const ProgramCase kLaunchablePrograms[] = {
    {"space_dollar_quote_accent", "bin dir $x \"é"},
    {"backslash", "a\\b"},
    {"backslash_before_dollar", "a\\$b\\\\"},
    {"backtick", "a`echo hi`b"},
    {"looks_like_variable", "$HOME"},
    {"single_quotes", "it's 'q'"},
    {"shell_operators", "~a #b;c&d|e<f>g*h?i(j)"},
    {"tab_and_line_feed", "a\tb\nc"},
    {"equals", "a=b"},
    {"non_ascii_only", "Éléments記録"},
};

INSTANTIATE_TEST_SUITE_P(Launchable, ValidatedExec, ::testing::ValuesIn(kLaunchablePrograms),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Percent, ValidatedExec,
                         ::testing::Values(ProgramCase{"percent", "100% sure"},
                                           ProgramCase{"field_code_lookalike", "%f"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ default handler

struct DefaultCase {
  const char* name;
  std::string tool;
  std::string mime_type;
};

void PrintTo(const DefaultCase& row, std::ostream* out) { *out << row.name; }

class DefaultHandler : public ::testing::TestWithParam<DefaultCase> {};

// The last line of output that begins with `prefix`, without the prefix.
std::optional<std::string> line_after(const std::string& output, const std::string& prefix) {
  std::optional<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) found = line.substr(prefix.size());
  }
  return found;
}

TEST_P(DefaultHandler, NamesOurEntryAfterRegistration) {
  const DefaultCase& row = GetParam();
  if (!on_path(row.tool)) GTEST_SKIP() << row.tool << " not installed";
  PrivateSession session;
  ASSERT_TRUE(associate_files().ok());

  if (row.tool == "xdg-mime") {
    const ToolResult query = run_tool({"xdg-mime", "query", "default", row.mime_type});
    EXPECT_EQ(query.status, 0) << query.output;
    EXPECT_EQ(query.output, "quorvane-ledgix.desktop\n");
  } else {
    const ToolResult query = run_tool({"gio", "mime", row.mime_type});
    EXPECT_EQ(query.status, 0) << query.output;
    // "Default application for “text/plain”: quorvane-ledgix.desktop"; the
    // quotation marks follow the locale.
    const auto line = line_after(query.output, "Default application for ");
    ASSERT_TRUE(line) << query.output;
    EXPECT_TRUE(line->ends_with(": quorvane-ledgix.desktop")) << query.output;
    EXPECT_NE(line->find(row.mime_type), std::string::npos) << query.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultHandler,
                         ::testing::Values(DefaultCase{"xdg_mime_markdown", "xdg-mime",
                                                       "text/markdown"},
                                           DefaultCase{"xdg_mime_plain", "xdg-mime", "text/plain"},
                                           DefaultCase{"gio_markdown", "gio", "text/markdown"},
                                           DefaultCase{"gio_plain", "gio", "text/plain"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------- launch with GLib

const std::string kQuotedFileName = "he said \"hi\" & it's $5 `now`.md";

class LaunchThroughGlib : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(LaunchThroughGlib, PassesProgramAndFileExactly) {
  if (!on_path("gio")) GTEST_SKIP() << "gio not installed";
  PrivateSession session;
  const std::string program = session.recording_program(GetParam().folder);
  const std::string file = session.work.write(kQuotedFileName, "# notes\n");
  ASSERT_TRUE(register_desktop_entry(program).ok());

  const ToolResult launch = run_tool({"gio", "launch", session.entry_file().string(), file});
  ASSERT_EQ(launch.status, 0) << launch.output;

  const std::optional<std::string> record = await_file(session.record());
  ASSERT_TRUE(record) << "the program did not start";
  EXPECT_EQ(split_at_nul(*record), (std::vector<std::string>{program, file}));
}

// GLib 2.74 looks the program up before it undoes "%%", so a path with a
// percent sign cannot be started through it whatever the entry says; such
// paths are only checked by the validator and the quoting table.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchThroughGlib, ::testing::ValuesIn(kLaunchablePrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// What a double-click in a file manager does: find the file's type, take the
// default application for it, start that with the file.
struct OpenCase {
  const char* name;
  std::string file_name;
  std::string content;
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

class OpenWithDefault : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenWithDefault, StartsOurProgramWithTheFile) {
  if (!on_path("gio")) GTEST_SKIP() << "gio not installed";
  PrivateSession session;
  const std::string program = session.recording_program("bin dir $x \"é");
  const std::string file = session.work.write(GetParam().file_name, GetParam().content);
  ASSERT_TRUE(register_desktop_entry(program).ok());

  const ToolResult open = run_tool({"gio", "open", file});
  ASSERT_EQ(open.status, 0) << open.output;

  const std::optional<std::string> record = await_file(session.record());
  ASSERT_TRUE(record) << "the program did not start";
  EXPECT_EQ(split_at_nul(*record), (std::vector<std::string>{program, file}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenWithDefault,
    ::testing::Values(OpenCase{"markdown", "notes.md", "# Title\n\nSome *text*.\n"},
                      OpenCase{"plain_text", "readme.txt", "hello\n"},
                      OpenCase{"markdown_with_quote_in_name", kQuotedFileName, "- item\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- whatever the file held before

// The defaults file as the user's desktop may have left it; "other.desktop"
// is a program of the user's that handles both types.
struct StartingFileCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no file
};

const StartingFileCase kStartingFiles[] = {
    {"none", std::nullopt},
    {"empty", ""},
    {"only_other_groups", "[Other]\nkey=value\n# note\n"},
    {"defaults_for_other_types", "[Default Applications]\nimage/png=other.desktop\n"},
    {"our_types_set_to_another_program",
     "[Default Applications]\ntext/markdown=other.desktop\ntext/plain=other.desktop;\n"
     "[Added Associations]\ntext/plain=other.desktop;\n"},
    {"duplicate_groups",
     "[Default Applications]\ntext/plain=other.desktop\n"
     "[Default Applications]\ntext/markdown=other.desktop\ntext/plain=other.desktop\n"},
    {"removed_associations_naming_us",
     "[Removed Associations]\ntext/markdown=quorvane-ledgix.desktop;\n"
     "text/plain=quorvane-ledgix.desktop;other.desktop;\n"},
    {"carriage_returns",
     "[Default Applications]\r\ntext/markdown=other.desktop\r\ntext/plain=other.desktop\r\n"},
    {"no_final_line_feed", "[Default Applications]\ntext/markdown=other.desktop"},
    {"spaces_around_the_equals_sign", "[Default Applications]\ntext/markdown = other.desktop\n"},
    {"byte_order_mark", "\xEF\xBB\xBF[Default Applications]\ntext/plain=other.desktop\n"},
    {"a_line_glib_cannot_read", "[Default Applications]\nnot a key\ntext/plain=other.desktop\n"},
};

// One starting file in a home of its own, and the tools that read it after
// the registration, run at once with that home.
struct StartingHome {
  const StartingFileCase* row = nullptr;
  TempDir home;
  TempDir work;
  std::string program;
  std::string file;
  std::vector<std::string> environment_text;
  std::vector<char*> environment;
  StartedTool xdg_mime_markdown, gio_markdown, gio_plain, xdg_open;

  fs::path record() const { return work.path() / "record"; }

  // The caller's environment with this HOME and nothing that sends the tools
  // elsewhere; a display, without which xdg-open asks no MIME database (the
  // program it starts, ours, uses none).
  void make_environment() {
    constexpr std::string_view kDropped[] = {"HOME",
                                             "XDG_DATA_HOME",
                                             "XDG_CONFIG_HOME",
                                             "XDG_CURRENT_DESKTOP",
                                             "DESKTOP_SESSION",
                                             "KDE_FULL_SESSION",
                                             "GNOME_DESKTOP_SESSION_ID",
                                             "DISPLAY"};
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      if (std::find(std::begin(kDropped), std::end(kDropped), name) == std::end(kDropped)) {
        environment_text.emplace_back(text);
      }
    }
    environment_text.push_back("HOME=" + home.str());
    environment_text.push_back("DISPLAY=:0");
    for (std::string& entry : environment_text) environment.push_back(entry.data());
    environment.push_back(nullptr);
  }
};

// xdg-mime reads the first [Default Applications] line of a type, GLib the
// last of all such groups merged; xdg-open without a desktop asks file(1),
// which takes a .md file for text/plain, and then xdg-mime.
TEST(StartingDefaults, EveryToolTakesOurEntryAfterRegistration) {
  for (const char* tool : {"xdg-mime", "gio", "xdg-open", "file"}) {
    if (!on_path(tool)) GTEST_SKIP() << tool << " not installed";
  }
  std::vector<std::unique_ptr<StartingHome>> homes;
  for (const StartingFileCase& row : kStartingFiles) {
    auto& run = *homes.emplace_back(std::make_unique<StartingHome>());
    run.row = &row;
    run.home.write(".local/share/applications/other.desktop",
                   "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
                   "MimeType=text/markdown;text/plain;\n");
    if (row.before) run.home.write(".config/mimeapps.list", *row.before);
    run.program = run.work.write("bin/record-me", "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" +
                                                      run.record().string() + ".part' && mv '" +
                                                      run.record().string() + ".part' '" +
                                                      run.record().string() + "'\n");
    fs::permissions(run.program, fs::perms::owner_all);
    run.file = run.work.write("notes.md", "# notes\n");
    {
      const ScopedEnv home("HOME", run.home.str());
      const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
      const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
      ASSERT_TRUE(register_desktop_entry(run.program).ok()) << row.name;
    }
    run.make_environment();
  }
  for (auto& run : homes) {
    char* const* env = run->environment.data();
    run->xdg_mime_markdown = start_tool({"xdg-mime", "query", "default", "text/markdown"}, env);
    run->gio_markdown = start_tool({"gio", "mime", "text/markdown"}, env);
    run->gio_plain = start_tool({"gio", "mime", "text/plain"}, env);
    run->xdg_open = start_tool({"xdg-open", run->file}, env);
  }
  for (auto& run : homes) {
    SCOPED_TRACE(run->row->name);
    EXPECT_EQ(finish_tool(run->xdg_mime_markdown).output, "quorvane-ledgix.desktop\n");
    for (const StartedTool* gio : {&run->gio_markdown, &run->gio_plain}) {
      const ToolResult query = finish_tool(*gio);
      const auto line = line_after(query.output, "Default application for ");
      EXPECT_TRUE(line && line->ends_with(": quorvane-ledgix.desktop")) << query.output;
    }
    const ToolResult open = finish_tool(run->xdg_open);
    EXPECT_EQ(open.status, 0) << open.output;
    const std::optional<std::string> record = await_file(run->record());
    ASSERT_TRUE(record) << "xdg-open did not start our program";
    EXPECT_EQ(split_at_nul(*record), (std::vector<std::string>{run->program, run->file}));
  }
}

}  // namespace
}  // namespace quorvane::desktop
