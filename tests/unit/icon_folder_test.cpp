// The tray's icon folder and files: a folder someone else made or left open,
// and links planted where the next file will go, never receive our bytes.

#include "tray/icon_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

// Reads the whole file as raw bytes, so that the victim file's text can be checked after the icon
// files are written.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One row of the folder-mode table: an existing folder's permission bits, the kind of folder asked
// for, and the part of the error text expected.
struct FolderCase {
  const char* name;
  mode_t mode;  // of an existing folder; 0: none there
  IconFolderKind kind;
  const char* refused;  // part of the reason, or nullptr when accepted
};

class IconFolderModes : public ::testing::TestWithParam<FolderCase> {};

// For a new folder the mode check is skipped on creation; for an existing one chmod sets the exact
// bits first, since mkdir alone would be masked by the umask.
TEST_P(IconFolderModes, AreAcceptedOnlyWhenClosedToOthers) {
  const FolderCase& c = GetParam();
  TempDir dir;
  // Two levels below the temporary folder, so that when mode is 0 neither "a" nor "tray" exists
  // and open_icon_folder has to create both.
  const std::string folder = dir.str() + "/a/tray";
  if (c.mode != 0) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
  }
  auto opened = open_icon_folder(folder, c.kind);
  if (c.refused == nullptr) {
    ASSERT_TRUE(opened.ok()) << opened.error();
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Both kinds end up at 0700 when the folder is made fresh; an existing 0755 folder is only
    // accepted for kChosen.
    if (c.mode == 0) {
      EXPECT_EQ(info.st_mode & 0777, 0700u);  // made private
    }
  } else {
    // A refused folder must still fail whatever kind was asked, and the reason is matched by
    // substring, not by the whole text.
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find(c.refused), std::string::npos) << opened.error();
  }
}

// The table shows kPrivate refusing even the group read bits of 0750, while kChosen accepts 0755
// and refuses any write by group or others. The sticky 01777 mode is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, IconFolderModes,
    ::testing::Values(
        FolderCase{"private_made", 0, IconFolderKind::kPrivate, nullptr},
        FolderCase{"private_0700", 0700, IconFolderKind::kPrivate, nullptr},
        FolderCase{"private_0777", 0777, IconFolderKind::kPrivate, "open to other users"},
        FolderCase{"private_0750", 0750, IconFolderKind::kPrivate, "open to other users"},
        FolderCase{"chosen_made", 0, IconFolderKind::kChosen, nullptr},
        FolderCase{"chosen_0755", 0755, IconFolderKind::kChosen, nullptr},
        FolderCase{"chosen_0777", 0777, IconFolderKind::kChosen, "open to other users"},
        FolderCase{"chosen_1777", 01777, IconFolderKind::kChosen, "open to other users"},
        FolderCase{"chosen_0775", 0775, IconFolderKind::kChosen, "open to other users"}),
    [](const auto& info) { return std::string(info.param.name); });

// The link points at a proper 0700 folder, so it is refused only because the link itself is not
// followed.
TEST(IconFolder, ALinkOrAFileInTheFoldersPlaceIsRefused) {
  TempDir dir;
  const std::string elsewhere = dir.str() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  chmod(elsewhere.c_str(), 0700);
  const std::string link = dir.str() + "/link";
  std::filesystem::create_directory_symlink(elsewhere, link);
  const std::string file = dir.write("file", "x");
  // A link and a regular file in the folder's place must both give the same "not a folder" reason.
  for (const std::string& path : {link, file}) {
    auto opened = open_icon_folder(path, IconFolderKind::kPrivate);
    ASSERT_FALSE(opened.ok()) << path;
    EXPECT_NE(opened.error().find("not a folder"), std::string::npos) << opened.error();
  }
  // A relative path is refused outright; no reason text is checked here.
  EXPECT_FALSE(open_icon_folder("relative/tray", IconFolderKind::kChosen).ok());
}

// Only root can give a folder to another owner, so the test is skipped otherwise.
TEST(IconFolder, AFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user owns";
  TempDir dir;
  const std::string folder = dir.str() + "/tray";
  // Mode 0700 passes the permission check, so the owner check alone causes the refusal.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  auto opened = open_icon_folder(folder, IconFolderKind::kPrivate);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("another user"), std::string::npos) << opened.error();
}

TEST(IconFile, IsNewPrivateAndNeverFollowsAPlantedLink) {
  TempDir dir;
  const std::string victim = dir.write("victim.txt", "keep me");
  const std::string folder = dir.str() + "/tray";
  auto opened = open_icon_folder(folder, IconFolderKind::kPrivate);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Links under every name the old scheme would have used.
  for (int n = 1; n <= 50; ++n) {
    // Each link points at the victim file and uses the test's own process id and a counter, so any
    // creation that followed links would overwrite the victim.
    std::filesystem::create_symlink(victim, folder + "/tray-icon-" + std::to_string(getpid()) +
                                                "-" + std::to_string(n) + ".png");
  }
  std::set<std::string> stems;
  for (int n = 0; n < 20; ++n) {
    // Passes the open folder handle rather than a path, so each file is created relative to the
    // folder that was checked.
    auto file = create_icon_file(opened.value().get(), "tray-icon-");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(write(file.value().fd.get(), "png", 3), 3);
    // rfind at position 0 is a starts-with test for the prefix.
    EXPECT_EQ(file.value().stem.rfind("tray-icon-", 0), 0u);
    // The prefix is followed by exactly 16 characters of name.
    EXPECT_EQ(file.value().stem.size(), std::string("tray-icon-").size() + 16);
    stems.insert(file.value().stem);
    struct stat info {};
    // lstat, not stat, so that a link in the new file's place would show as a link and fail the
    // S_ISREG check.
    ASSERT_EQ(lstat((folder + "/" + file.value().stem + ".png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // Twenty files, twenty distinct stems: no name was handed out twice.
  EXPECT_EQ(stems.size(), 20u);  // unpredictable, never reused
  EXPECT_EQ(contents(victim), "keep me");
}

}  // namespace
}  // namespace quorvane
