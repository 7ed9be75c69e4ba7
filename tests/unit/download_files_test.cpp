// The download folder, the staging folders the engine writes into, and the
// move to a final name that never replaces or deletes anything of the user's.

#include "downloads/download_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

using testing::entries_of;
using testing::exists_no_follow;
using testing::lstat_of;
using testing::read_bytes;
using testing::TempDir;

// ---- the folder ----

struct FolderCase {
  // Shown as the test instance name.
  const char* name;
  // nullptr means nothing is configured; nothing, an empty string, a relative path or the home
  // folder itself (with or without a trailing slash on either side) all fall back to home plus
  // "/Downloads".
  const char* configured;
  const char* home;
  const char* expected;
};

class ChooseDownloadFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChooseDownloadFolderTest, Chooses) {
  const auto& c = GetParam();
  // A configured absolute folder is kept, minus any trailing slash: "/data/dl/" becomes
  // "/data/dl". A home of "/" gives "/Downloads" rather than "//Downloads".
  EXPECT_EQ(choose_download_folder(c.configured, c.home), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDownloadFolderTest,
    ::testing::Values(
        FolderCase{"configured",
                   "/home/ana/T\xC3\xA9l\xC3\xA9"
                   "chargements",
                   "/home/ana",
                   "/home/ana/T\xC3\xA9l\xC3\xA9"
                   "chargements"},
        FolderCase{"configured_elsewhere_trailing_slash", "/data/dl/", "/home/ana", "/data/dl"},
        FolderCase{"none_configured", nullptr, "/home/ana", "/home/ana/Downloads"},
        FolderCase{"empty", "", "/home/ana", "/home/ana/Downloads"},
        // xdg-user-dirs sets a folder the user switched off to the home folder.
        FolderCase{"home_itself", "/home/ana", "/home/ana", "/home/ana/Downloads"},
        FolderCase{"home_with_slash", "/home/ana/", "/home/ana", "/home/ana/Downloads"},
        FolderCase{"home_given_with_slash", "/home/ana", "/home/ana/", "/home/ana/Downloads"},
        FolderCase{"relative", "Downloads", "/home/ana", "/home/ana/Downloads"},
        FolderCase{"root_home", nullptr, "/", "/Downloads"}),
    [](const auto& info) { return std::string(info.param.name); });

// make_folder creates missing parents and treats an existing folder as success; a regular file in
// the way becomes an error of the form "<path>: <reason> (os error N)", and the file's bytes are
// left unchanged.
TEST(MakeFolder, CreatesParentsAcceptsAnExistingFolderAndSaysWhatIsInTheWay) {
  TempDir dir;
  const std::string nested = dir.str() + "/a/b/Downloads";
  ASSERT_TRUE(make_folder(nested).ok());
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(make_folder(nested).ok());

  const std::string file = dir.write("file", "user data");
  const auto blocked = make_folder(file + "/Downloads");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), file + "/Downloads: Not a directory (os error 20)");
  EXPECT_EQ(read_bytes(file), "user data");
}

// ---- staging and the move ----

void write_staged(const StagedDownload& staged, const std::string& bytes) {
  // Writes directly at file_path(), where the engine would write, which nothing has created
  // beforehand.
  std::ofstream(staged.file_path(), std::ios::binary) << bytes;
}

// Turns a failed create into an exception so that a test stops at setup instead of using an empty
// result.
StagedDownload stage(const std::string& folder, const std::string& name) {
  auto staged = StagedDownload::create(folder, name);
  if (!staged.ok()) throw std::runtime_error(staged.error());
  return std::move(staged).value();
}

// Looks only at top-level entries, the place where staging folders are created.
std::vector<std::string> staging_leftovers(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& name : entries_of(folder)) {
    if (name.starts_with(kStagingPrefix)) left.push_back(name);
  }
  return left;
}

TEST(StagedDownload, WritesInAPrivateFolderOfItsOwnInsideTheDownloadFolder) {
  TempDir dir;
  auto staged = stage(dir.str(), "export.csv");
  const std::filesystem::path file = staged.file_path();
  // The engine writes "<file>.wkdownload" while the data arrives: a short
  // name leaves room for that, whatever the download's own name.
  EXPECT_LE(file.filename().string().size(), 16u);
  // The file sits one level down, inside a staging folder that is a direct child of the download
  // folder and that only its owner may enter (mode 0700).
  EXPECT_EQ(file.parent_path().parent_path(), dir.path());
  EXPECT_TRUE(file.parent_path().filename().string().starts_with(kStagingPrefix));
  EXPECT_EQ(lstat_of(file.parent_path().string()).st_mode & 0777, 0700u);
  EXPECT_FALSE(exists_no_follow(file.string())) << "the engine creates the file itself";
}

// Three staged downloads go out of scope unpublished: one with a partial .wkdownload, one complete
// and one never written. Each destruction takes its staging folder and contents with it, so only
// the user's file remains, with its bytes intact.
TEST(StagedDownload, LeavesNothingWhenNotPublished) {
  TempDir dir;
  dir.write("mine.txt", "user data");
  {
    auto staged = stage(dir.str(), "mine.txt");
    std::ofstream(staged.file_path() + ".wkdownload") << "half a downl";
  }
  {
    auto complete = stage(dir.str(), "mine.txt");
    write_staged(complete, "a whole download, never moved");
  }
  { auto never_written = stage(dir.str(), "other.txt"); }
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"mine.txt"});
  EXPECT_EQ(read_bytes(dir.str() + "/mine.txt"), "user data");
}

TEST(StagedDownload, FailsWithTheFolderAndTheReasonWhenTheFolderIsMissing) {
  TempDir dir;
  // create does not make the download folder; the error starts with the folder's path.
  const auto staged = StagedDownload::create(dir.str() + "/absent", "export.csv");
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error(), dir.str() + "/absent: No such file or directory (os error 2)");
}

// What is already there under the download's name, and how it must stay.
struct Occupant {
  // Each occupant puts something at "export.csv" that publish must pass over without reading,
  // following, replacing or deleting it.
  const char* name;
  // Gets the temporary folder and the full path of "export.csv" inside it.
  std::function<void(const TempDir&, const std::string& path)> make;
};

const Occupant kOccupants[] = {
    {"regular_file", [](const TempDir& d, const std::string&) { d.write("export.csv", "user"); }},
    {"read_only_file",
     [](const TempDir& d, const std::string& path) {
       d.write("export.csv", "user");
       testing::set_mode(path, 0444);
     }},
    {"link_to_a_file_elsewhere",
     [](const TempDir& d, const std::string& path) {
       const std::string elsewhere = d.write("elsewhere/target.csv", "user");
       // The link points outside the name's folder, so a move that followed it would overwrite the
       // target file.
       std::filesystem::create_symlink(elsewhere, path);
     }},
    {"dangling_link",
     [](const TempDir& d, const std::string& path) {
       // The target does not exist; the snapshot would show a new nowhere.csv if anything created
       // through the link.
       std::filesystem::create_symlink(d.str() + "/nowhere.csv", path);
     }},
    {"folder",
     [](const TempDir& d, const std::string&) { d.write("export.csv/inside.txt", "user"); }},
};

// A picture of everything under the folder apart from the staging folders:
// names, kinds, link targets and contents.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // recursive_directory_iterator does not follow directory links by default, so a link is recorded
  // as the link and not walked. Skipping relative paths that start with the prefix drops the
  // top-level staging folders together with everything inside them.
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    if (relative.starts_with(kStagingPrefix)) continue;
    const auto status = lstat_of(entry.path().string());
    // The inode and mode come from lstat, so a replacement with identical bytes, or a changed
    // permission, still shows up as a difference.
    std::string what = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) + " ";
    if (entry.is_symlink()) {
      what += "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      what += read_bytes(entry.path().string());
    }
    seen[relative] = what;
  }
  return seen;
}

// Each test runs once for each of the three MoveMethod values, and all three must behave the same.
class PublishTest : public ::testing::TestWithParam<MoveMethod> {};

TEST_P(PublishTest, TakesTheNameWhenItIsFree) {
  TempDir dir;
  auto staged = stage(dir.str(), "export.csv");
  write_staged(staged, "a;b\n1;2\n");
  const auto published = staged.publish(GetParam());
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(published.value(), dir.str() + "/export.csv");
  // Assigning a new staged download destroys the first one and its staging folder; the published
  // file must still read back, and st_nlink of 1 shows that no second link to it remains.
  staged = stage(dir.str(), "unused");  // the first one is done with
  EXPECT_EQ(read_bytes(published.value()), "a;b\n1;2\n");
  EXPECT_EQ(lstat_of(published.value()).st_nlink, 1u) << "no second link stays behind";
}

TEST_P(PublishTest, PassesOverWhateverHoldsTheNameAndTouchesNothingOfIt) {
  for (const auto& occupant : kOccupants) {
    SCOPED_TRACE(occupant.name);
    TempDir dir;
    occupant.make(dir, dir.str() + "/export.csv");
    const auto before = snapshot(dir.str());
    std::string published;
    {
      auto staged = stage(dir.str(), "export.csv");
      write_staged(staged, "downloaded");
      const auto moved = staged.publish(GetParam());
      ASSERT_TRUE(moved.ok()) << moved.error();
      published = moved.value();
    }
    // A held name gives the first numbered name, with the number placed before the extension.
    EXPECT_EQ(published, dir.str() + "/export (1).csv");
    EXPECT_EQ(read_bytes(published), "downloaded");
    auto after = snapshot(dir.str());
    after.erase("export (1).csv");
    // Apart from the new file, every entry must match the earlier snapshot, inode and mode
    // included.
    EXPECT_EQ(after, before);
    EXPECT_EQ(staging_leftovers(dir.str()), std::vector<std::string>{});
  }
}

// A dangling link also counts as taken: with archive.tar.gz, "(1)" and "(2)" all present, the
// result is "(3)", placed before the whole ".tar.gz".
TEST_P(PublishTest, NumbersOnPastEveryTakenName) {
  TempDir dir;
  dir.write("archive.tar.gz", "1");
  dir.write("archive (1).tar.gz", "2");
  std::filesystem::create_symlink("nowhere", dir.path() / "archive (2).tar.gz");
  auto staged = stage(dir.str(), "archive.tar.gz");
  write_staged(staged, "new");
  const auto published = staged.publish(GetParam());
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(published.value(), dir.str() + "/archive (3).tar.gz");
  EXPECT_EQ(read_bytes(dir.str() + "/archive.tar.gz"), "1");
  EXPECT_EQ(read_bytes(dir.str() + "/archive (1).tar.gz"), "2");
}

// Two stagings of one name get separate paths; whichever publishes first takes the bare name,
// whatever order they were staged in.
TEST_P(PublishTest, TwoDownloadsOfOneNameAtOnceBothArriveWhole) {
  TempDir dir;
  auto first = stage(dir.str(), "export.csv");
  auto second = stage(dir.str(), "export.csv");
  EXPECT_NE(first.file_path(), second.file_path());
  write_staged(first, "first");
  write_staged(second, "second");
  const auto second_path = second.publish(GetParam());
  const auto first_path = first.publish(GetParam());
  ASSERT_TRUE(first_path.ok() && second_path.ok());
  EXPECT_EQ(second_path.value(), dir.str() + "/export.csv");
  EXPECT_EQ(first_path.value(), dir.str() + "/export (1).csv");
  EXPECT_EQ(read_bytes(second_path.value()), "second");
  EXPECT_EQ(read_bytes(first_path.value()), "first");
}

// 251 + 4 = 255 bytes. Adding " (1)" needs 4 more bytes, so the stem is cut from 251 to 247 and
// the result is exactly 255 bytes again.
TEST_P(PublishTest, TakesTheLongestNameThereIs) {
  TempDir dir;
  const std::string longest = std::string(251, 'x') + ".csv";
  dir.write(longest, "user");
  auto staged = stage(dir.str(), longest);
  write_staged(staged, "new");
  const auto published = staged.publish(GetParam());
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(published.value(), dir.str() + "/" + std::string(247, 'x') + " (1).csv");
  EXPECT_EQ(read_bytes(published.value()), "new");
  EXPECT_EQ(read_bytes(dir.str() + "/" + longest), "user");
}

// With no file to move, publish reports the OS reason and nothing is created under the final name.
TEST_P(PublishTest, SaysSoWhenTheEngineLeftNoFile) {
  TempDir dir;
  auto staged = stage(dir.str(), "export.csv");
  const auto published = staged.publish(GetParam());
  ASSERT_FALSE(published.ok());
  EXPECT_EQ(published.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(exists_no_follow(dir.str() + "/export.csv"));
}

INSTANTIATE_TEST_SUITE_P(Methods, PublishTest,
                         ::testing::Values(MoveMethod::rename_no_replace, MoveMethod::hard_link,
                                           MoveMethod::placeholder),
                         [](const auto& info) {
                           switch (info.param) {
                             case MoveMethod::rename_no_replace:
                               return std::string("rename_no_replace");
                             case MoveMethod::hard_link:
                               return std::string("hard_link");
                             case MoveMethod::placeholder:
                               return std::string("placeholder");
                           }
                           // Returns a name for a value outside the three listed, since a switch
                           // on an enum can fall through.
                           return std::string("unknown");
                         });

TEST(Publish, GivesUpWhenEveryNumberedNameIsTaken) {
  TempDir dir;
  // Fills the bare name and every numbered name from 1 to kMaxNameNumber with empty files.
  for (unsigned n = 0; n <= kMaxNameNumber; ++n) {
    const std::string name = n == 0 ? "x.csv" : "x (" + std::to_string(n) + ").csv";
    std::ofstream(dir.path() / name) << "";
  }
  auto staged = stage(dir.str(), "x.csv");
  write_staged(staged, "new");
  const auto published = staged.publish();
  ASSERT_FALSE(published.ok());
  // publish() with no argument uses the default method; the error quotes the last numbered name it
  // tried.
  EXPECT_EQ(published.error(), "every name up to \"x (9999).csv\" is taken");
}

// ---- folders left by a run that ended mid-download ----

TEST(SweepAbandonedDownloads, RemovesUnheldStagingFoldersAndNothingElse) {
  // Abandoned staging folders here are named as the prefix plus six characters.
  TempDir dir;
  const std::string abandoned = std::string(kStagingPrefix) + "Ab12Cd";
  dir.write(abandoned + "/export.csv", "half");
  const std::string empty_abandoned = std::string(kStagingPrefix) + "Ef34Gh";
  std::filesystem::create_directory(dir.path() / empty_abandoned);
  // Not ours to judge: a folder inside, a file named like a staging
  // folder, a link to one, and the user's own folders.
  const std::string odd = std::string(kStagingPrefix) + "Ij56Kl";
  dir.write(odd + "/sub/file", "keep");
  dir.write(std::string(kStagingPrefix) + "file", "keep");
  std::filesystem::create_symlink(dir.path() / abandoned,
                                  dir.path() / (std::string(kStagingPrefix) + "link"));
  dir.write("projects/export.csv", "keep");
  dir.write("export.csv", "keep");
  // A live staged download in this process; the sweep must leave it, and it must still publish
  // afterwards.
  auto running = stage(dir.str(), "running.csv");
  write_staged(running, "in progress");

  // Returns how many folders it removed: the abandoned folder holding a file and the empty one,
  // but not the one that has a subfolder.
  EXPECT_EQ(sweep_abandoned_downloads(dir.str()), 2);

  EXPECT_FALSE(exists_no_follow(dir.str() + "/" + abandoned));
  EXPECT_FALSE(exists_no_follow(dir.str() + "/" + empty_abandoned));
  EXPECT_EQ(read_bytes(dir.str() + "/" + odd + "/sub/file"), "keep");
  EXPECT_EQ(read_bytes(dir.str() + "/" + std::string(kStagingPrefix) + "file"), "keep");
  EXPECT_TRUE(exists_no_follow(dir.str() + "/" + std::string(kStagingPrefix) + "link"));
  EXPECT_EQ(read_bytes(dir.str() + "/projects/export.csv"), "keep");
  EXPECT_EQ(read_bytes(dir.str() + "/export.csv"), "keep");
  EXPECT_EQ(read_bytes(running.file_path()), "in progress") << "a running download stays";
  const auto published = running.publish();
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(read_bytes(published.value()), "in progress");
}

TEST(SweepAbandonedDownloads, LeavesAFolderThatAnotherProcessHolds) {
  TempDir dir;
  const std::string held = dir.str() + "/" + std::string(kStagingPrefix) + "Mn78Op";
  dir.write(std::string(kStagingPrefix) + "Mn78Op/export.csv", "half");
  // A lock taken through another open file description, as another copy
  // of the program would hold it.
  UniqueFd other(::open(held.c_str(), O_RDONLY | O_DIRECTORY));
  // LOCK_NB makes the test fail at once if the lock cannot be taken, instead of blocking.
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(sweep_abandoned_downloads(dir.str()), 0);
  EXPECT_EQ(read_bytes(held + "/export.csv"), "half");
  // Closing the descriptor releases the lock, so the next sweep removes the folder.
  other.reset();
  EXPECT_EQ(sweep_abandoned_downloads(dir.str()), 1);
  EXPECT_FALSE(exists_no_follow(held));
}

TEST(SweepAbandonedDownloads, AMissingFolderIsNothingToSweep) {
  TempDir dir;
  // A download folder that does not exist gives a count of 0 and not an error.
  EXPECT_EQ(sweep_abandoned_downloads(dir.str() + "/absent"), 0);
}

}  // namespace
}  // namespace quorvane::host
