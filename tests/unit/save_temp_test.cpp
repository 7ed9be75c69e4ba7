// The names of save files, and which files beside a saved one the save
// removes: only the save files of that file that are provably abandoned.

#include "base/save_temp.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/safe_write.hpp"
#include "base/unique_fd.hpp"
#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::entries_of;
using testing::TempDir;

// One is_save_temp_of check: a directory entry's name, the saved file's name, and whether that
// entry counts as the file's save file.
struct NameCase {
  const char* name;
  std::string entry;
  std::string file;
  bool is_save_file;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class SaveTempName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveTempName, IsRecognisedOnlyInItsOwnForm) {
  EXPECT_EQ(is_save_temp_of(GetParam().entry, GetParam().file), GetParam().is_save_file);
}

// The expected save name keeps only the 199 ASCII bytes and drops the split character and ".txt".
// The file part of a save name is therefore cut short, but never in the middle of a character.
const std::string kLongName = std::string(199, 'l') + "\xC3\xA9.txt";  // é across byte 200

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTempName,
    ::testing::Values(
        NameCase{"ours", ".doc.txt.quorvane-Ab3dE9", "doc.txt", true},
        NameCase{"another_files", ".doc.md.quorvane-Ab3dE9", "doc.txt", false},
        NameCase{"the_file_itself", "doc.txt", "doc.txt", false},
        NameCase{"five_random_characters", ".doc.txt.quorvane-Ab3dE", "doc.txt", false},
        NameCase{"seven_random_characters", ".doc.txt.quorvane-Ab3dE9x", "doc.txt", false},
        NameCase{"other_character_in_random_part", ".doc.txt.quorvane-Ab3d-9", "doc.txt", false},
        NameCase{"mkstemp_form_of_other_programs", ".doc.txt.Ab3dE9", "doc.txt", false},
        NameCase{"not_hidden", "doc.txt.quorvane-Ab3dE9", "doc.txt", false},
        NameCase{"long_name_cut_before_the_split_character",
                 "." + std::string(199, 'l') + ".quorvane-Ab3dE9", kLongName, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 255 bytes is the usual limit for one name component. The prefix plus six random characters must
// fit under it, even for a file name that is already that long.
TEST(SaveTempName, FitsTheLimitOfAName) {
  const std::string longest(255, 'x');
  EXPECT_LE(save_temp_prefix(longest).size() + 6, 255u);
}

// ---- what the next save removes ----

constexpr const char* kLeftover = ".doc.txt.quorvane-Ab3dE9";

// make builds the entry beside doc.txt and may leave a descriptor in held, which stays open until
// the test ends, so the save runs while the entry is still open. removed says whether the save
// deletes kLeftover, and needs_root marks cases that must change an owner.
struct LeftoverCase {
  const char* name;
  // Puts the entry `kLeftover` (or another) beside doc.txt; may hold it open.
  std::function<void(const TempDir&, UniqueFd& held)> make;
  bool removed;
  bool needs_root;
  friend void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }
};

class Leftover : public ::testing::TestWithParam<LeftoverCase> {};

// The folder is listed before the save. Afterwards it must match that list minus kLeftover exactly
// when removed is set, so any other change, such as a stray new temporary file, fails the
// comparison.
TEST_P(Leftover, IsRemovedByTheNextSaveOnlyWhenProvablyAbandoned) {
  if (GetParam().needs_root && !testing::running_as_root()) GTEST_SKIP() << "needs root";
  TempDir dir;
  dir.write("doc.txt", "old");
  UniqueFd held;
  GetParam().make(dir, held);
  const std::vector<std::string> before = entries_of(dir.str());

  ASSERT_TRUE(write_whole_file(dir.str() + "/doc.txt", "new").ok());

  std::vector<std::string> expected = before;
  if (GetParam().removed) std::erase(expected, std::string(kLeftover));
  EXPECT_EQ(entries_of(dir.str()), expected);
}

// Opens the path and takes an exclusive flock without blocking, which is how the running-save case
// is modelled. The lock lasts for as long as held stays open.
void locked_open(const std::string& path, UniqueFd& held) {
  held = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held);
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Leftover,
    ::testing::Values(
        LeftoverCase{"abandoned", [](const TempDir& d, UniqueFd&) { d.write(kLeftover, "half"); },
                     true, false},
        LeftoverCase{"open_but_not_locked",
                     [](const TempDir& d, UniqueFd& held) {
                       // The entry is open but not locked, and it is still removed: only the lock,
                       // not an open descriptor, keeps a save file in place.
                       held = UniqueFd(::open(d.write(kLeftover, "half").c_str(), O_RDONLY));
                     },
                     true, false},
        LeftoverCase{
            "held_by_a_running_save",
            [](const TempDir& d, UniqueFd& held) { locked_open(d.write(kLeftover, "half"), held); },
            false, false},
        LeftoverCase{"another_programs_temporary_file",
                     [](const TempDir& d, UniqueFd&) { d.write(".doc.txt.Ab3dE9", "theirs"); },
                     false, false},
        LeftoverCase{
            "another_files_save_file",
            [](const TempDir& d, UniqueFd&) { d.write(".notes.txt.quorvane-Ab3dE9", "half"); },
            false, false},
        LeftoverCase{
            "a_folder",
            [](const TempDir& d, UniqueFd&) { fs::create_directory(d.path() / kLeftover); }, false,
            false},
        LeftoverCase{"a_symbolic_link",
                     [](const TempDir& d, UniqueFd&) {
                       // The link's name matches the save-file form, yet the entry stays. The save
                       // removes only entries that are regular files themselves.
                       fs::create_symlink(d.write("kept.txt", "x"), d.path() / kLeftover);
                     },
                     false, false},
        LeftoverCase{"a_second_hard_link",
                     [](const TempDir& d, UniqueFd&) {
                       // With a second hard link the same data is reachable under another name, so
                       // the entry is not provably abandoned and is kept.
                       fs::create_hard_link(d.write("kept.txt", "x"), d.path() / kLeftover);
                     },
                     false, false},
        LeftoverCase{"another_users",
                     [](const TempDir& d, UniqueFd&) {
                       const std::string path = d.write(kLeftover, "half");
                       // Changing the owner to nobody and nogroup needs root. A matching save file
                       // owned by another user is left in place.
                       ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNogroup), 0);
                     },
                     false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
