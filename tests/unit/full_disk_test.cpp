/*
 * Exercises the scratch-copy and free-space helpers on real temporary folders. copy_to_scratch is
 * given a data folder, a parent folder and optionally a byte limit. It returns the path of a new
 * private copy made inside the parent, or an error, and remove_scratch deletes that copy again.
 * has_room_to_save is only checked for a true answer on an ordinary temporary folder.
 */
#include "runtime/full_disk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Reads the whole file as bytes; a missing file yields an empty string because the stream simply
// fails.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The data mixes an 8192-byte file, nested folders, an empty folder, a symlink and a FIFO, so that
// the copy's filtering can be seen.
TEST(ScratchCopy, HoldsTheFoldersAndFilesAndNothingElseAndIsPrivate) {
  TempDir data, parent;
  data.write("cookies.sqlite", std::string(8192, 'c'));
  data.write("localstorage/http_h_1.localstorage", "ls");
  data.write("databases/indexeddb/v1/o/h/IndexedDB.sqlite3", "idb");
  fs::create_directory(data.path() / "empty");
  chmod((data.str() + "/cookies.sqlite").c_str(), 0600);
  ASSERT_EQ(symlink("/etc/passwd", (data.str() + "/link").c_str()), 0);
  mkfifo((data.str() + "/fifo").c_str(), 0600);

  const auto copy = copy_to_scratch(data.str(), parent.str());
  ASSERT_TRUE(copy.ok()) << copy.error();
  const fs::path scratch = copy.value();
  EXPECT_EQ(scratch.parent_path(), parent.path());
  // owner_all alone is mode 0700: nobody but the owner can enter the scratch folder.
  EXPECT_EQ(fs::status(scratch).permissions(), fs::perms::owner_all);
  EXPECT_EQ(read(scratch / "cookies.sqlite"), std::string(8192, 'c'));
  // The 0600 set on the source survives the copy.
  EXPECT_EQ(fs::status(scratch / "cookies.sqlite").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read(scratch / "localstorage/http_h_1.localstorage"), "ls");
  EXPECT_EQ(read(scratch / "databases/indexeddb/v1/o/h/IndexedDB.sqlite3"), "idb");
  EXPECT_TRUE(fs::is_directory(scratch / "empty"));
  // symlink_status is used so that a copied link would be seen even if its target existed; neither
  // the link nor the FIFO may appear.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "fifo")));

  remove_scratch(copy.value());
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_EQ(read(data.path() / "localstorage/http_h_1.localstorage"), "ls") << "the original";
}

TEST(ScratchCopy, AFolderOverTheLimitIsNotCopiedAndLeavesNothing) {
  TempDir data, parent;
  data.write("a", std::string(600, 'a'));
  data.write("sub/b", std::string(600, 'b'));
  // 600 + 600 = 1200 bytes against a limit of 1000: the file in the subfolder counts toward the
  // total too.
  const auto copy = copy_to_scratch(data.str(), parent.str(), 1000);
  ASSERT_FALSE(copy.ok());
  EXPECT_NE(copy.error().find(data.str()), std::string::npos) << copy.error();
  // A refused copy must not leave a partly filled scratch folder behind in the parent.
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(ScratchCopy, AParentThatCannotHoldItIsAFailure) {
  TempDir data;
  // Neither "none" nor "deeper" exists, and the copy fails rather than creating them.
  const auto copy = copy_to_scratch(data.str(), data.str() + "/none/deeper");
  EXPECT_FALSE(copy.ok());
}

TEST(RoomToSave, AnOrdinaryTemporaryFolderHasRoom) {
  TempDir dir;
  EXPECT_TRUE(has_room_to_save(dir.str()));
}

}  // namespace
}  // namespace quorvane::host
