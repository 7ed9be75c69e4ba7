/*
 * Tests register_desktop_entry and associate_files, which write a .desktop entry under HOME, merge
 * default and added associations for Markdown and plain text into mimeapps.list, then run
 * update-desktop-database. Each test builds a private HOME and points PATH at an empty tools
 * folder, so a real tool runs only if a test writes one there. Parameter tables cover merging
 * existing defaults files, reading HOME, each failure with its exact error text and the files it
 * left, and tool outcomes, which the tests expect never to alter the reply.
 */
#include "file_associations/file_associations.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "file_associations/desktop_entry.hpp"
#include "file_associations/registration.hpp"
#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Paths relative to HOME: kEntry is the desktop entry and kDefaults the defaults file the
// registration merges into.
constexpr const char* kEntry = ".local/share/applications/quorvane-ledgix.desktop";
constexpr const char* kDefaults = ".config/mimeapps.list";
constexpr const char* kProgram = "/usr/bin/quorvane-organizer";

// Reads a file byte for byte, carriage returns included; nullopt for a missing path or a folder
// lets tests tell no file apart from an empty one.
std::optional<std::string> file_text(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The reply a successful registration is expected to give, naming the entry file's path.
std::string success_text(const std::string& entry_file) {
  return "Associations créées : " + entry_file + " (relancez le gestionnaire de fichiers)";
}

// A temporary HOME, with PATH pointing at an empty folder so that no real
// update-desktop-database runs unless a test puts one there.
struct PrivateHome {
  // Members are built in declaration order, so both folders exist before the variables point at
  // them, and destroyed in reverse, so HOME and PATH are restored before the folders go away.
  TempDir home;
  TempDir tools;
  ScopedEnv home_variable{"HOME", home.str()};
  ScopedEnv path_variable{"PATH", tools.str()};

  fs::path operator/(const char* relative) const { return home.path() / relative; }
  std::string str() const { return home.str(); }
};

// Changes the working directory for one scope.
class ScopedWorkingDirectory {
 public:
  // If fs::current_path throws here the destructor never runs, which is right since the working
  // directory did not change.
  explicit ScopedWorkingDirectory(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// ---------------------------------------------------------------- defaults

struct DefaultsCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: no defaults file
  std::string after;
};

// Lets GoogleTest print a failing row by its name instead of dumping its bytes.
void PrintTo(const DefaultsCase& row, std::ostream* out) { *out << row.name; }

class DefaultsFile : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(DefaultsFile, NamesOurEntryAndKeepsEveryOtherLine) {
  PrivateHome home;
  if (GetParam().before) home.home.write(kDefaults, *GetParam().before);

  // Two runs: the first merges, the second must find nothing to change and leave the very same
  // text, showing the merge is idempotent.
  for (int run = 1; run <= 2; ++run) {
    const Outcome<std::string> reply = register_desktop_entry(kProgram);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(file_text(home / kDefaults), GetParam().after) << "after run " << run;
  }
  // Replaced whole: nothing left beside it.
  EXPECT_EQ(testing::entries_of((home / ".config").string()),
            std::vector<std::string>{"mimeapps.list"});
}

const std::string kDefaultLines =
    "text/markdown=quorvane-ledgix.desktop;\n"
    "text/plain=quorvane-ledgix.desktop;\n";
const std::string kAdded = "[Added Associations]\n" + kDefaultLines;
// The whole file a registration writes when there was none: the default group, a blank line, then
// the added group, each naming our entry for Markdown and plain text.
const std::string kOurGroups = "[Default Applications]\n" + kDefaultLines + "\n" + kAdded;

// Worked examples from the rows: a plain-text default naming another program is replaced in place
// and the Markdown line follows it. In the added group our entry goes in front of the existing
// list, giving quorvane-ledgix.desktop;vim.desktop;. A key before any group gets a leading #. A
// CRLF file gets CRLF on every added line. A mention of our name in a comment does not count as
// naming us.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsFile,
    ::testing::Values(
        DefaultsCase{"no_file", std::nullopt, kOurGroups},
        DefaultsCase{"empty_file", "", kOurGroups},
        DefaultsCase{"our_entry_for_another_type",
                     "[Default Applications]\ntext/csv=quorvane-ledgix.desktop\n",
                     "[Default Applications]\ntext/csv=quorvane-ledgix.desktop\n" + kDefaultLines +
                         "\n" + kAdded},
        DefaultsCase{"our_entry_in_other_section",
                     "[Added Associations]\ntext/x-foo=quorvane-ledgix.desktop;\n",
                     "[Added Associations]\ntext/x-foo=quorvane-ledgix.desktop;\n" + kDefaultLines +
                         "\n[Default Applications]\n" + kDefaultLines},
        DefaultsCase{"our_name_in_comment_without_line_feed", "# see quorvane-ledgix.desktop",
                     "# see quorvane-ledgix.desktop\n\n" + kOurGroups},
        // A key before any group makes GLib refuse the whole file.
        DefaultsCase{"key_before_any_group", "x=old-quorvane-ledgix.desktop.bak\n",
                     "#x=old-quorvane-ledgix.desktop.bak\n\n" + kOurGroups},
        DefaultsCase{"our_name_in_other_case",
                     "[Default Applications]\ntext/plain=Quorvane-Ledgix.desktop\n",
                     "[Default Applications]\ntext/plain=quorvane-ledgix.desktop;\n"
                     "text/markdown=quorvane-ledgix.desktop;\n\n" +
                         kAdded},
        DefaultsCase{
            "own_section_without_final_line_feed",
            "[Default Applications]\ntext/html=firefox.desktop",
            "[Default Applications]\ntext/html=firefox.desktop\n" + kDefaultLines + "\n" + kAdded},
        DefaultsCase{"own_section_with_final_line_feed",
                     "[Default Applications]\ntext/plain=vim.desktop\n",
                     "[Default Applications]\ntext/plain=quorvane-ledgix.desktop;\n"
                     "text/markdown=quorvane-ledgix.desktop;\n\n" +
                         kAdded},
        // GLib reads nothing of a file that starts with a byte-order mark.
        DefaultsCase{"carriage_returns_kept_byte_order_mark_dropped",
                     "\xEF\xBB\xBF[Added Associations]\r\ntext/plain=vim.desktop;\r\n",
                     "[Added Associations]\r\n"
                     "text/plain=quorvane-ledgix.desktop;vim.desktop;\r\n"
                     "text/markdown=quorvane-ledgix.desktop;\r\n\r\n"
                     "[Default Applications]\r\n"
                     "text/markdown=quorvane-ledgix.desktop;\r\n"
                     "text/plain=quorvane-ledgix.desktop;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps a file that a dotfiles manager links to from elsewhere: the link
// stays and the file it names is replaced.
TEST(DefaultsFile, ThroughASymbolicLinkTheLinkStays) {
  // The real file lives in a dotfiles folder and .config/mimeapps.list is only a symbolic link to
  // it.
  PrivateHome home;
  const std::string real = home.home.write("dotfiles/mimeapps.list", "# mine\n");
  fs::create_directories(home / ".config");
  fs::create_symlink(real, home / kDefaults);

  ASSERT_TRUE(register_desktop_entry(kProgram).ok());

  EXPECT_TRUE(fs::is_symlink(home / kDefaults));
  EXPECT_EQ(file_text(real), "# mine\n\n" + kOurGroups);
}

// Nothing to change: not written again, so a read-only file is no failure
// and its time stamps stay.
TEST(DefaultsFile, AlreadyRightIsLeftUntouched) {
  PrivateHome home;
  const std::string path = home.home.write(kDefaults, kOurGroups);
  // Read-only to its owner: writing would fail, so success here shows no write was attempted.
  fs::permissions(path, fs::perms::owner_read);
  const auto written_before = fs::last_write_time(path);
  // The inode shows the file was neither rewritten nor replaced by a new one under the same name.
  const auto inode_before = testing::stat_of(path).st_ino;

  ASSERT_TRUE(register_desktop_entry(kProgram).ok());

  EXPECT_EQ(fs::last_write_time(path), written_before);
  EXPECT_EQ(testing::stat_of(path).st_ino, inode_before);
  EXPECT_EQ(file_text(path), kOurGroups);
}

// ------------------------------------------------------------ entry, reply

TEST(DesktopFile, IsReplacedWholeAndTheReplyNamesIt) {
  PrivateHome home;
  // 4096 bytes, longer than the entry to be written, so an overwrite that kept the old tail would
  // show.
  home.home.write(kEntry, std::string(4096, 'x'));

  // A program path with a space; the entry must match desktop_entry_text for exactly that path.
  const Outcome<std::string> reply = register_desktop_entry("/opt/my apps/q");

  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), success_text(home.str() + "/" + kEntry));
  EXPECT_EQ(file_text(home / kEntry), desktop_entry_text("/opt/my apps/q"));
}

TEST(DesktopFile, StartsTheRunningExecutable) {
  PrivateHome home;
  // /proc/self/exe names the test binary itself, the path associate_files is expected to put in
  // the entry.
  const std::string running = fs::read_symlink("/proc/self/exe").string();

  const Outcome<std::string> reply = associate_files();

  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(file_text(home / kEntry), desktop_entry_text(running));
}

TEST(DesktopFile, IsCreatedWithPermissionsTheUmaskAllows) {
  PrivateHome home;
  // Under umask 022, folders are expected as 0755 and files as 0644; the old mask is restored
  // before any ASSERT can leave the function.
  const mode_t old_mask = ::umask(022);
  const Outcome<std::string> reply = register_desktop_entry(kProgram);
  ::umask(old_mask);

  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions(); };
  using fs::perms;
  const perms dir = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                    perms::others_exec;
  const perms file =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  EXPECT_EQ(mode(home / ".local/share/applications"), dir);
  EXPECT_EQ(mode(home / ".config"), dir);
  EXPECT_EQ(mode(home / kEntry), file);
  EXPECT_EQ(mode(home / kDefaults), file);
}

// ------------------------------------------------------------------- HOME

struct HomeCase {
  const char* name;
  std::optional<std::string> home;        // "<cwd>" stands for the working directory
  std::optional<std::string> reply_path;  // nullopt: "HOME introuvable"
};

void PrintTo(const HomeCase& row, std::ostream* out) { *out << row.name; }

class HomeVariable : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomeVariable, DecidesWhereTheFilesGo) {
  TempDir working;
  TempDir tools;
  ScopedWorkingDirectory in(working.path());
  ScopedEnv path("PATH", tools.str());
  std::optional<std::string> value = GetParam().home;
  // A value starting with <cwd> gets the working folder in its place; substr(5) skips the five
  // characters of <cwd>, so <cwd>/ becomes the working folder plus a slash.
  if (value && value->starts_with("<cwd>")) value = working.str() + value->substr(5);
  ScopedEnv home("HOME", value);

  const Outcome<std::string> reply = register_desktop_entry(kProgram);

  // Rows without a reply path must fail with HOME introuvable and leave the working folder empty.
  if (!GetParam().reply_path) {
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "HOME introuvable");
    EXPECT_TRUE(fs::is_empty(working.path())) << "something was written";
    return;
  }
  ASSERT_TRUE(reply.ok()) << reply.error();
  std::string expected_path = *GetParam().reply_path;
  if (expected_path.starts_with("<cwd>")) expected_path = working.str() + expected_path.substr(5);
  EXPECT_EQ(reply.value(), success_text(expected_path));
  // Files are read under the working folder because each passing row's HOME, empty, <cwd>/ or .,
  // resolves to it.
  EXPECT_EQ(file_text(working.path() / kEntry), desktop_entry_text(kProgram));
  EXPECT_EQ(file_text(working.path() / kDefaults), kOurGroups);
}

// An unset HOME and one that is not valid UTF-8 are refused; an empty HOME gives a relative reply
// path with no leading slash; a trailing slash is not doubled; a relative . stays as ./ in the
// reply.
INSTANTIATE_TEST_SUITE_P(Cases, HomeVariable,
                         ::testing::Values(HomeCase{"unset", std::nullopt, std::nullopt},
                                           HomeCase{"not_utf8", "/tmp/\xFF\xFE", std::nullopt},
                                           HomeCase{"empty_means_working_directory", "",
                                                    std::string(kEntry)},
                                           HomeCase{"trailing_slash_not_doubled", "<cwd>/",
                                                    "<cwd>/" + std::string(kEntry)},
                                           HomeCase{"relative", ".", "./" + std::string(kEntry)}),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- failures

// The outcome of register_desktop_entry() as text: "ok: ..." or "error: ...".
std::string outcome_text(const Outcome<std::string>& outcome) {
  // Flattens an outcome to one string so it can cross the pipe from a child process and be
  // compared whole.
  return outcome.ok() ? "ok: " + outcome.value() : "error: " + outcome.error();
}

constexpr uid_t kNobody = 65534;

// Runs the registration as an unprivileged user, so that permission bits
// hold. As root, a forked child drops to nobody; the folder is handed over to
// it first. Returns nullopt when the child cannot change user.
std::optional<std::string> register_as_other_user(const fs::path& home) {
  // Not root: permission bits already hold, so the registration runs in this process.
  if (::geteuid() != 0) return outcome_text(register_desktop_entry(kProgram));

  // Every entry under the folder, then the folder itself, goes to kNobody; lchown changes a
  // symbolic link itself rather than what it names.
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return std::nullopt;
  }
  if (::chown(home.c_str(), kNobody, kNobody) != 0) return std::nullopt;

  // The pipe carries the outcome text from the child back to the parent.
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // outcome_text always starts with ok: or error:, so this marker can never be mistaken for a
    // reply and tells the parent the change of user failed.
    std::string text = "\x01";  // could not change user
    // Order matters: groups are dropped while still root, since once setuid has left root the
    // process may no longer change them.
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
      text = outcome_text(register_desktop_entry(kProgram));
    }
    // A write may send only part of the text, so this loops until all of it is out or a write
    // fails.
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(channel[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file, which comes only once every write end is closed; the parent's own
  // copy was closed first, or the read would never end.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(channel[0]);
  // waitpid reaps the child so none is left behind; its status is not inspected.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text == "\x01") return std::nullopt;
  return text;
}

// Creates the folder with any parents, then sets the mode on the last folder only.
void make_folder(const fs::path& folder, fs::perms mode) {
  fs::create_directories(folder);
  fs::permissions(folder, mode);
}

// Read and enter for everyone, write for no one.
const fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// One failure row: prepare sets up the private HOME before the call, error is the expected text
// without its error: prefix, and entry_written tells whether the desktop entry was complete when
// the failure came.
struct FailureCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  bool needs_permission_bits;  // only holds for a user other than root
  std::string error;           // "<defaults>" stands for the defaults file's path
  bool entry_written;
  std::optional<std::string> defaults_after;  // nullopt: no defaults file
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, StopsWithTheErrorTextAndKeepsWhatWasWritten) {
  const FailureCase& row = GetParam();
  PrivateHome home;
  row.prepare(home.home);

  std::optional<std::string> result;
  // Root ignores permission bits, so rows that rely on them run as kNobody, and are skipped when
  // the change of user is impossible.
  if (row.needs_permission_bits) {
    result = register_as_other_user(home.home.path());
    if (!result) GTEST_SKIP() << "cannot run as a user other than root here";
  } else {
    result = outcome_text(register_desktop_entry(kProgram));
  }

  std::string error = row.error;
  // 10 is the length of <defaults>, replaced by the real path of the defaults file.
  if (const size_t at = error.find("<defaults>"); at != std::string::npos) {
    error.replace(at, 10, (home / kDefaults).string());
  }
  EXPECT_EQ(*result, "error: " + error);
  // True when the entry holds exactly the text of a full registration, which tells which steps ran
  // before the error.
  EXPECT_EQ(file_text(home / kEntry) == desktop_entry_text(kProgram), row.entry_written);
  std::error_code ignored;
  // The unreadable row leaves the file write-only; owner read is added so file_text can compare
  // its contents.
  if (fs::is_regular_file(home / kDefaults, ignored)) {
    fs::permissions(home / kDefaults, fs::perms::owner_read, fs::perm_options::add);
  }
  EXPECT_EQ(file_text(home / kDefaults), row.defaults_after);
}

// A defaults file naming another program, expected to survive an unreadable-file failure
// unchanged.
const std::string kForeign = "[Default Applications]\ntext/plain=vim.desktop\n";

// Read together, the rows show the order of steps: the applications folder and entry first, so
// errors there leave no entry. Then come .config, reading the defaults file and writing it, so
// errors there leave the entry written. A defaults file that cannot be read, or is not valid
// UTF-8, stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTable,
    ::testing::Values(
        FailureCase{"file_where_local_folder_goes",
                    [](const TempDir& h) { h.write(".local", "x"); }, false,
                    "mkdir: Not a directory (os error 20)", false, std::nullopt},
        FailureCase{"file_where_applications_folder_goes",
                    [](const TempDir& h) { h.write(".local/share/applications", "x"); }, false,
                    "mkdir: File exists (os error 17)", false, std::nullopt},
        FailureCase{"folder_where_desktop_file_goes",
                    [](const TempDir& h) { fs::create_directories(h.path() / kEntry); }, false,
                    "écriture .desktop : Is a directory (os error 21)", false, std::nullopt},
        FailureCase{"file_where_config_folder_goes",
                    [](const TempDir& h) { h.write(".config", "x"); }, false,
                    "mkdir: File exists (os error 17)", true, std::nullopt},
        FailureCase{"folder_where_defaults_file_goes",
                    [](const TempDir& h) { fs::create_directories(h.path() / kDefaults); }, false,
                    "Lecture impossible de <defaults> : Is a directory (os error 21)", true,
                    std::nullopt},
        FailureCase{"defaults_file_not_utf8",
                    [](const TempDir& h) { h.write(kDefaults, "[Added Associations]\n\xFF\n"); },
                    false, "Lecture impossible de <defaults> : stream did not contain valid UTF-8",
                    true, "[Added Associations]\n\xFF\n"},
        FailureCase{"read_only_home",
                    [](const TempDir& h) { fs::permissions(h.path(), kReadOnlyFolder); }, true,
                    "mkdir: Permission denied (os error 13)", false, std::nullopt},
        FailureCase{"read_only_applications_folder",
                    [](const TempDir& h) {
                      // The applications folder exists but is read-only, so no folder needs
                      // creating and writing the entry fails.
                      make_folder(h.path() / ".local/share/applications", kReadOnlyFolder);
                    },
                    true, "écriture .desktop : Permission denied (os error 13)", false,
                    std::nullopt},
        FailureCase{"read_only_home_with_applications_folder",
                    [](const TempDir& h) {
                      // The applications folder exists before HOME becomes read-only, so the entry
                      // is written and only creating .config fails.
                      fs::create_directories(h.path() / ".local/share/applications");
                      fs::permissions(h.path(), kReadOnlyFolder);
                    },
                    true, "mkdir: Permission denied (os error 13)", true, std::nullopt},
        FailureCase{"read_only_config_folder",
                    [](const TempDir& h) { make_folder(h.path() / ".config", kReadOnlyFolder); },
                    true, "écriture mimeapps : Permission denied (os error 13)", true,
                    std::nullopt},
        // A read-only file that lacks our lines: refused as a plain write
        // to it would be, and left as it was.
        FailureCase{"read_only_defaults_file_naming_us_in_a_comment",
                    [](const TempDir& h) {
                      // h.write returns the path it wrote, so the file is made read-only right
                      // after being filled.
                      fs::permissions(
                          h.write(kDefaults, "# quorvane-ledgix.desktop\n"),
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                    },
                    true, "écriture mimeapps : Permission denied (os error 13)", true,
                    "# quorvane-ledgix.desktop\n"},
        FailureCase{"unreadable_defaults_file",
                    [](const TempDir& h) {
                      // Write-only for its owner, so reading it fails with permission denied.
                      fs::permissions(h.write(kDefaults, kForeign), fs::perms::owner_write);
                    },
                    true, "Lecture impossible de <defaults> : Permission denied (os error 13)",
                    true, kForeign}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- update-desktop-database

struct ToolCase {
  const char* name;
  std::optional<std::string> script;  // nullopt: not on PATH
};

void PrintTo(const ToolCase& row, std::ostream* out) { *out << row.name; }

class DesktopDatabaseTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DesktopDatabaseTool, NeverChangesTheReply) {
  PrivateHome home;
  // The fake tool gets owner_all so a PATH lookup finds an executable file.
  if (GetParam().script) {
    const std::string tool = home.tools.write("update-desktop-database", *GetParam().script);
    fs::permissions(tool, fs::perms::owner_all);
  }

  const Outcome<std::string> reply = register_desktop_entry(kProgram);

  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), success_text(home.str() + "/" + kEntry));
  EXPECT_EQ(file_text(home / kDefaults), kOurGroups);
}

// Rows: no tool on PATH, a tool exiting with status 3, one killing itself with SIGKILL, and a file
// without a #! line that cannot be executed; each must still give the success reply and defaults
// file.
INSTANTIATE_TEST_SUITE_P(Cases, DesktopDatabaseTool,
                         ::testing::Values(ToolCase{"missing", std::nullopt},
                                           ToolCase{"exits_with_error", "#!/bin/sh\nexit 3\n"},
                                           ToolCase{"killed_by_signal",
                                                    "#!/bin/sh\nkill -KILL $$\n"},
                                           ToolCase{"not_executable_format", "not a program\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopDatabaseTool, RunsOnTheApplicationsFolderAfterBothFilesAndIsWaitedFor) {
  PrivateHome home;
  // The fake tool writes its argument count, its first argument and which of the two files exist
  // into this record.
  const fs::path record = home.tools.path() / "record";
  // The pause makes a reply that does not wait for the tool come before the
  // record exists.
  const std::string tool =
      home.tools.write("update-desktop-database",
                       "#!/bin/sh\n"
                       "/bin/sleep 0.3\n"
                       "{ printf '%s\\n' \"$#\" \"$1\"\n"
                       "  [ -f \"$1/quorvane-ledgix.desktop\" ] && echo entry\n"
                       "  [ -f \"$HOME/.config/mimeapps.list\" ] && echo defaults\n"
                       "} > '" +
                           record.string() + "'\n");
  fs::permissions(tool, fs::perms::owner_all);

  const Outcome<std::string> reply = register_desktop_entry(kProgram);

  ASSERT_TRUE(reply.ok()) << reply.error();
  // One argument, the applications folder, with both files present; a reply that came back before
  // the tool finished would find no record, since the tool sleeps 0.3 seconds first.
  EXPECT_EQ(file_text(record),
            "1\n" + home.str() + "/.local/share/applications\nentry\ndefaults\n");
}

}  // namespace
}  // namespace quorvane::desktop
