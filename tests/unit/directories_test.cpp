/*
 * Checks list_dir and dir_exists from the commands layer. list_dir reads a folder, following a
 * link to it, and returns the names of regular files (links to files included) whose shown name
 * ends with a suffix, sorted by unsigned bytes. Bytes that are not UTF-8 show as the replacement
 * character, and failures are French messages naming the path and the system cause. dir_exists
 * tells whether a path leads to a folder. Permission cases run the call in an unprivileged child
 * through the test support helpers.
 */
#include "commands/directories.hpp"

#include <gtest/gtest.h>

#include "commands/text_files.hpp"
#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::commands {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using Names = std::vector<std::string>;

// The UTF-8 encoding of U+FFFD, the replacement character.
const std::string kReplacement = "\xEF\xBF\xBD";

// A folder holding one of each kind of entry the listing must sort out.
class MixedFolder {
 public:
  // With no suffix, list_dir shows the plain files, .hidden.md and x.MD included, and the link
  // b.md. It leaves out the folder a.md, the broken link c.md, the link to a folder d.md and the
  // FIFO e.md.
  MixedFolder() {
    for (const char* name : {"notes.md", "table.md", "readmd", "x.MD", ".hidden.md", "plain.txt"}) {
      dir_.write(name, "text");
    }
    std::filesystem::create_directory(dir_.path() / "a.md");                          // folder
    std::filesystem::create_symlink(dir_.str() + "/notes.md", dir_.path() / "b.md");  // to a file
    std::filesystem::create_symlink(dir_.str() + "/gone.md", dir_.path() / "c.md");   // broken
    std::filesystem::create_symlink(dir_.str() + "/a.md", dir_.path() / "d.md");      // to a folder
    testing::make_fifo(dir_.str() + "/e.md");
  }
  std::string str() const { return dir_.str(); }

 private:
  TempDir dir_;
};

struct SuffixCase {
  const char* name;
  std::string ext;
  Names expected;
  // Makes test output show the case's name instead of its fields.
  friend void PrintTo(const SuffixCase& c, std::ostream* os) { *os << c.name; }
};

class ListDirSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(ListDirSuffix, KeepsRegularFilesEndingWithTheSuffix) {
  MixedFolder folder;
  const auto names = list_dir(folder.str(), GetParam().ext);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), GetParam().expected);
}

// The suffix is a plain end-of-name match: md without the dot also matches readmd, case matters,
// and a suffix equal to the whole name matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListDirSuffix,
    ::testing::Values(
        SuffixCase{"empty_suffix_keeps_every_file",
                   "",
                   {".hidden.md", "b.md", "notes.md", "plain.txt", "readmd", "table.md", "x.MD"}},
        SuffixCase{
            "md_without_dot", "md", {".hidden.md", "b.md", "notes.md", "readmd", "table.md"}},
        SuffixCase{"md_with_dot", ".md", {".hidden.md", "b.md", "notes.md", "table.md"}},
        SuffixCase{"case_matters", ".MD", {"x.MD"}},
        SuffixCase{"whole_name", "notes.md", {"notes.md"}},
        SuffixCase{"longer_than_every_name", "a-suffix-longer-than-any-name.md", {}},
        SuffixCase{"no_match", ".pdf", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListDir, SortsByUnsignedBytes) {
  TempDir dir;
  // The expected order traced by bytes: B (0x42) comes before a (0x61), and a comes before a.md as
  // its prefix. A dot (0x2E) is less than b, so a.md comes before ab.md. The tilde is 0x7E, and é
  // starts with byte 0xC3, which a signed char comparison would move to the front.
  for (const char* name : {"é.md", "b.md", "B.md", "a.md", "ab.md", "a", "~.md"}) {
    dir.write(name, "");
  }
  const auto names = list_dir(dir.str(), "");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), (Names{"B.md", "a", "a.md", "ab.md", "b.md", "~.md", "é.md"}));
}

// The same byte order holds when a suffix filter is applied.
TEST(ListDir, TheFourNamesComeInByteOrder) {
  TempDir dir;
  for (const char* name : {"b.md", "B.md", "a.md", "é.md"}) dir.write(name, "");
  const auto names = list_dir(dir.str(), ".md");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), (Names{"B.md", "a.md", "b.md", "é.md"}));
}

TEST(ListDir, NameThatIsNotUtf8IsListedWithReplacementAndDoesNotFindTheFile) {
  TempDir dir;
  // The single byte 0xE9 is é in Latin-1 and is not valid UTF-8.
  dir.write("caf\xE9.md", "latin-1 name");
  const auto names = list_dir(dir.str(), ".md");
  ASSERT_TRUE(names.ok()) << names.error();
  const std::string shown = "caf" + kReplacement + ".md";
  ASSERT_EQ(names.value(), Names{shown});

  // The listed name cannot be used to open the file, because its bytes differ from those on disk,
  // so reading it fails as a missing file.
  const std::string path = dir.str() + "/" + shown;
  const auto text = read_text_file(path);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(),
            "Lecture impossible de " + path + " : No such file or directory (os error 2)");
}

TEST(ListDir, NamesThatBecomeEqualAreBothListed) {
  TempDir dir;
  // The distinct bytes 0xFF and 0xFE both become the replacement character, and both equal names
  // are kept.
  dir.write("\xFF.md", "");
  dir.write("\xFE.md", "");
  const auto names = list_dir(dir.str(), "");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), (Names{kReplacement + ".md", kReplacement + ".md"}));
}

// The suffix is compared with the replaced text, not the raw bytes.
TEST(ListDir, SuffixMatchesTheReplacedName) {
  TempDir dir;
  dir.write("x\xFF", "");
  // Passing the replacement character as the suffix finds the file whose raw last byte was 0xFF.
  const auto names = list_dir(dir.str(), kReplacement);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), Names{"x" + kReplacement});
}

struct EmptyResultCase {
  const char* name;
  std::function<void(const TempDir&)> fill;
  friend void PrintTo(const EmptyResultCase& c, std::ostream* os) { *os << c.name; }
};

class ListDirEmpty : public ::testing::TestWithParam<EmptyResultCase> {};

TEST_P(ListDirEmpty, GivesTheEmptyArray) {
  TempDir dir;
  GetParam().fill(dir);
  const auto names = list_dir(dir.str(), "");
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(names.value(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListDirEmpty,
    ::testing::Values(EmptyResultCase{"empty_folder", [](const TempDir&) {}},
                      EmptyResultCase{"only_sub_folders",
                                      [](const TempDir& d) {
                                        std::filesystem::create_directories(d.path() / "one" /
                                                                            "deeper.md");
                                        std::filesystem::create_directory(d.path() / "two.md");
                                      }},
                      EmptyResultCase{"only_links_that_are_not_files",
                                      [](const TempDir& d) {
                                        // A dangling link, a link to the root folder and a link to
                                        // itself are all skipped without an error.
                                        std::filesystem::create_symlink("/nonexistent",
                                                                        d.path() / "broken");
                                        std::filesystem::create_symlink("/", d.path() / "root");
                                        // The target loop is relative to the link's own folder, so
                                        // the link points at itself.
                                        std::filesystem::create_symlink("loop", d.path() / "loop");
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListErrorCase {
  const char* name;
  std::function<std::string(const TempDir&)> make_path;
  std::string text;
  friend void PrintTo(const ListErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ListDirError : public ::testing::TestWithParam<ListErrorCase> {};

TEST_P(ListDirError, NamesThePathAndTheCause) {
  TempDir dir;
  const std::string path = GetParam().make_path(dir);
  const auto names = list_dir(path, "");
  ASSERT_FALSE(names.ok());
  // The message shape is Lecture du dossier, the path, impossible, a colon with a space on each
  // side, then the cause.
  EXPECT_EQ(names.error(), "Lecture du dossier " + path + " impossible : " + GetParam().text);
}

// A link to a file fails as Not a directory and a dangling link fails as missing: the errors are
// those of the link's target.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListDirError,
    ::testing::Values(
        ListErrorCase{"missing", [](const TempDir& d) { return d.str() + "/missing"; },
                      "No such file or directory (os error 2)"},
        ListErrorCase{"empty_path", [](const TempDir&) { return std::string(); },
                      "No such file or directory (os error 2)"},
        ListErrorCase{"regular_file", [](const TempDir& d) { return d.write("file.md", "x"); },
                      "Not a directory (os error 20)"},
        ListErrorCase{"link_to_file",
                      [](const TempDir& d) {
                        std::filesystem::create_symlink(d.write("f", "x"), d.path() / "l");
                        return d.str() + "/l";
                      },
                      "Not a directory (os error 20)"},
        ListErrorCase{"broken_link",
                      [](const TempDir& d) {
                        std::filesystem::create_symlink(d.str() + "/gone", d.path() / "l");
                        return d.str() + "/l";
                      },
                      "No such file or directory (os error 2)"},
        // Listing the part before the NUL instead would be a different folder.
        ListErrorCase{"nul_in_path", [](const TempDir& d) { return d.str() + "\0/x"s; },
                      "file name contained an unexpected NUL byte"}),
    [](const auto& info) { return std::string(info.param.name); });

// The spaces around the path stay even when the path is empty, so two spaces stand where it would
// be.
TEST(ListDir, EmptyPathLeavesTwoBlanksAroundNothing) {
  const auto names = list_dir("", ".md");
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error(),
            "Lecture du dossier  impossible : No such file or directory (os error 2)");
}

TEST(ListDir, FollowsALinkToAFolderAndATrailingSlash) {
  TempDir dir;
  dir.write("real/one.md", "");
  std::filesystem::create_symlink(dir.str() + "/real", dir.path() / "alias");
  for (const std::string& path :
       {dir.str() + "/alias", dir.str() + "/real/", dir.str() + "/alias/"}) {
    const auto names = list_dir(path, "");
    ASSERT_TRUE(names.ok()) << path << ": " << names.error();
    EXPECT_EQ(names.value(), Names{"one.md"}) << path;
  }
}

TEST(ListDir, RelativePathIsTakenFromTheWorkingFolder) {
  TempDir dir;
  dir.write("sub/here.md", "");
  testing::ScopedWorkingDir cwd(dir.path());
  // Paths with ./ and .. are resolved from the working folder set by ScopedWorkingDir.
  for (const char* path : {"sub", "./sub", "sub/../sub"}) {
    const auto names = list_dir(path, "");
    ASSERT_TRUE(names.ok()) << path << ": " << names.error();
    EXPECT_EQ(names.value(), Names{"here.md"}) << path;
  }
}

// Permission cases run as an unprivileged user; the modes deny everyone, so
// they also hold when the tests themselves do not run as root.
struct DeniedListCase {
  const char* name;
  mode_t folder_mode;
  std::string expected;  // "error: <text>" or the names joined by '|'
  friend void PrintTo(const DeniedListCase& c, std::ostream* os) { *os << c.name; }
};

class ListDirPermission : public ::testing::TestWithParam<DeniedListCase> {};

TEST_P(ListDirPermission, AsUnprivilegedUser) {
  TempDir dir;
  dir.write("f/one.md", "x");
  dir.write("f/two.md", "x");
  const std::string folder = dir.str() + "/f";
  // The parent must be searchable by the unprivileged child, so only the listed folder's mode
  // varies between cases.
  testing::set_mode(dir.str(), 0755);
  testing::set_mode(folder, GetParam().folder_mode);
  const auto seen = testing::run_in_child(
      [&] {
        const auto names = list_dir(folder, "");
        if (!names.ok()) return "error: " + names.error();
        std::string joined;
        // Names are joined with a bar so the child hands back one string to compare.
        for (const auto& name : names.value()) joined += (joined.empty() ? "" : "|") + name;
        return joined;
      },
      /*unprivileged=*/true);
  // The mode is restored before any assertion can end the test early, which leaves the folder
  // enterable again.
  testing::set_mode(folder, 0755);
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  std::string expected = GetParam().expected;
  // <f> in the expected text stands for the folder's path, which is only known at run time.
  if (const size_t at = expected.find("<f>"); at != std::string::npos) {
    expected.replace(at, 3, folder);
  }
  EXPECT_EQ(*seen, expected);
}

// 0333 grants search but not read, so opening the folder fails. 0444 grants read but not search,
// so names are read but no entry can be examined, and none is listed as a regular file. 0555
// grants both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListDirPermission,
    ::testing::Values(
        DeniedListCase{
            "no_read_permission", 0333,
            "error: Lecture du dossier <f> impossible : Permission denied (os error 13)"},
        DeniedListCase{"read_without_search_gives_nothing", 0444, ""},
        DeniedListCase{"read_and_search", 0555, "one.md|two.md"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- dir_exists ----

struct ExistsCase {
  const char* name;
  std::function<std::string(const TempDir&)> make_path;
  bool expected;
  friend void PrintTo(const ExistsCase& c, std::ostream* os) { *os << c.name; }
};

class DirExists : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(DirExists, TellsFoldersOnly) {
  TempDir dir;
  EXPECT_EQ(dir_exists(GetParam().make_path(dir)), GetParam().expected);
}

// dir_exists follows links and accepts a trailing slash. It answers false, rather than failing,
// for an empty path, a missing path, anything that is not a folder, or a NUL after a folder's
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirExists,
    ::testing::Values(
        ExistsCase{"folder", [](const TempDir& d) { return d.str(); }, true},
        ExistsCase{"folder_with_trailing_slash", [](const TempDir& d) { return d.str() + "/"; },
                   true},
        ExistsCase{"link_to_folder",
                   [](const TempDir& d) {
                     std::filesystem::create_symlink(d.str(), d.path() / "self");
                     return d.str() + "/self";
                   },
                   true},
        ExistsCase{"regular_file", [](const TempDir& d) { return d.write("f", "x"); }, false},
        ExistsCase{"link_to_file",
                   [](const TempDir& d) {
                     std::filesystem::create_symlink(d.write("f", "x"), d.path() / "l");
                     return d.str() + "/l";
                   },
                   false},
        ExistsCase{"broken_link",
                   [](const TempDir& d) {
                     std::filesystem::create_symlink(d.str() + "/gone", d.path() / "l");
                     return d.str() + "/l";
                   },
                   false},
        ExistsCase{"pipe",
                   [](const TempDir& d) {
                     testing::make_fifo(d.str() + "/p");
                     return d.str() + "/p";
                   },
                   false},
        ExistsCase{"missing", [](const TempDir& d) { return d.str() + "/missing"; }, false},
        ExistsCase{"empty_path", [](const TempDir&) { return std::string(); }, false},
        ExistsCase{"nul_after_a_folder", [](const TempDir& d) { return d.str() + "\0"s; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirExists, FolderBehindANonSearchableFolderIsNotSeen) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "closed" / "inner");
  testing::set_mode(dir.str(), 0755);
  // 0444 takes search permission off closed, so the unprivileged child cannot reach inner.
  testing::set_mode(dir.str() + "/closed", 0444);
  const auto seen = testing::run_in_child(
      [&] { return std::string(dir_exists(dir.str() + "/closed/inner") ? "true" : "false"); },
      /*unprivileged=*/true);
  testing::set_mode(dir.str() + "/closed", 0755);
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  EXPECT_EQ(*seen, "false");
  // With the mode restored, the same path is seen as a folder from this process.
  EXPECT_TRUE(dir_exists(dir.str() + "/closed/inner"));
}

}  // namespace
}  // namespace quorvane::commands
