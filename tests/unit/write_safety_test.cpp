// A save either stores the whole new content or leaves the old file as it
// was; files that cannot be replaced (pipes, devices, files in folders where
// nothing may be created or renamed over) are written in place. Kills in the
// middle of a save: save_kill_test.cpp.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <thread>

#include "base/safe_write.hpp"
#include "commands/text_files.hpp"
#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::commands {
namespace {

using testing::entries_of;
using testing::read_bytes;
using testing::stat_of;
using testing::TempDir;

// Several tests write kOld + kOld first, so reading back a shorter new text in full shows the old
// tail was cut off.
const std::string kOld = "old content that must survive\n";

// ---- real failures part-way through the write ----

TEST(WriteSafety, FileSizeLimitHitMidWriteKeepsTheOldContent) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", kOld);
  const std::string big(64 * 1024, 'n');
  // The setup lambda lowers RLIMIT_FSIZE and ignores SIGXFSZ, which would otherwise stay on the
  // test process. The child's result string comes back in seen.
  const auto seen = testing::run_in_child(
      [&] {
        const auto written = write_text_file(path, big);
        return written.ok() ? std::string("written") : written.error();
      },
      /*unprivileged=*/false,
      [] {
        // Past the limit the write fails with EFBIG instead of killing us.
        ::signal(SIGXFSZ, SIG_IGN);
        // A 16 KiB limit against 64 KiB written makes the write fail part-way rather than at its
        // start.
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      });
  ASSERT_TRUE(seen.has_value());
  // The message is the fixed prefix, the system's error text, and the errno, with 27 being EFBIG.
  EXPECT_EQ(*seen, "Écriture impossible : File too large (os error 27)");
  EXPECT_EQ(read_bytes(path), kOld);
  // The partly written temporary file must be removed, not left beside doc.txt.
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"doc.txt"});
}

TEST(WriteSafety, FullFileSystemKeepsTheOldContent) {
  if (!testing::running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  const std::string mount_point = dir.str() + "/small";
  std::filesystem::create_directory(mount_point);
  // The 64 KiB tmpfs holds kOld but not the 256 KiB content saved below.
  testing::TmpfsMount small(mount_point, "size=64k");
  if (!small.ok()) GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);

  const std::string path = mount_point + "/doc.txt";
  dir.write("small/doc.txt", kOld);
  const auto written = write_text_file(path, std::string(256 * 1024, 'n'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Écriture impossible : No space left on device (os error 28)");
  EXPECT_EQ(read_bytes(path), kOld);
  EXPECT_EQ(entries_of(mount_point), std::vector<std::string>{"doc.txt"});

  // A content that fits still replaces the file on the same small disk.
  const auto fits = write_text_file(path, "short");
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(read_bytes(path), "short");
}

// No inode left for the temporary file: writing in place instead could lose
// the file just the same, so the save fails and the file stays.
TEST(WriteSafety, NoRoomForTheTemporaryFileKeepsTheOldContent) {
  if (!testing::running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  const std::string mount_point = dir.str() + "/small";
  std::filesystem::create_directory(mount_point);
  // With one inode left after the root, doc.txt takes it, so creating any temporary file fails
  // with ENOSPC.
  testing::TmpfsMount small(mount_point, "size=64k,nr_inodes=2");  // its root and one file
  if (!small.ok()) GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);

  const std::string path = dir.write("small/doc.txt", kOld);
  const auto written = write_text_file(path, "new");
  // The save must fail here rather than fall back to writing in place.
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Écriture impossible : No space left on device (os error 28)");
  EXPECT_EQ(read_bytes(path), kOld);
  EXPECT_EQ(entries_of(mount_point), std::vector<std::string>{"doc.txt"});
}

// ---- what the replacement keeps ----

TEST(WriteSafety, ReplacesASingleLinkFileByRename) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", kOld);
  const ino_t before = stat_of(path).st_ino;
  ASSERT_TRUE(write_text_file(path, "new").ok());
  // A new inode proves the file was replaced by rename rather than rewritten.
  EXPECT_NE(stat_of(path).st_ino, before);
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"doc.txt"});
}

class WriteSafetyMode : public ::testing::TestWithParam<mode_t> {};

TEST_P(WriteSafetyMode, PermissionBitsAreKept) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", kOld);
  testing::set_mode(path, GetParam());
  // A temporary created under umask 077 would lose group and other bits, so modes such as 0644
  // coming back intact show the mode is taken from the old file, not from the umask.
  testing::ScopedUmask mask(077);  // must not leak into the replaced file
  const auto written = write_text_file(path, "new");
  // Root passes permission checks, so a missing owner-write bit only stops a save by a non-root
  // user. Only that case is skipped.
  if (!written.ok() && !testing::running_as_root() && !(GetParam() & 0200)) {
    GTEST_SKIP() << "a read-only file can only be written by root";
  }
  ASSERT_TRUE(written.ok()) << written.error();
  // Masking with 07777 keeps the setuid, setgid and sticky bits, so the 01644 row checks the
  // sticky bit survives as well.
  EXPECT_EQ(stat_of(path).st_mode & 07777, GetParam());
  EXPECT_EQ(read_bytes(path), "new");
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteSafetyMode,
                         ::testing::Values(0600, 0644, 0640, 0664, 0666, 0755, 0604, 0444, 01644),
                         [](const auto& info) {
                           char octal[8];
                           // The longest value, 01644, prints as five digits plus the NUL, which
                           // fits the eight bytes; names come out as mode_0644 and the like.
                           snprintf(octal, sizeof octal, "%04o", info.param);
                           return std::string("mode_") + octal;
                         });

TEST(WriteSafety, OwnerIsKeptWhenRootSaves) {
  if (!testing::running_as_root()) GTEST_SKIP() << "giving a file away needs root";
  TempDir dir;
  const std::string path = dir.write("doc.txt", kOld);
  ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNogroup), 0);
  ASSERT_TRUE(write_text_file(path, "new").ok());
  // A replacement created by root would belong to root, so the old owner and group must be set
  // back on it.
  EXPECT_EQ(stat_of(path).st_uid, testing::kNobody);
  EXPECT_EQ(stat_of(path).st_gid, testing::kNogroup);
}

struct LinkCase {
  const char* name;
  // Builds the link(s) in the folder; returns {path to write, real file}.
  std::function<std::pair<std::string, std::string>(const TempDir&)> build;
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class WriteSafetyThroughLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WriteSafetyThroughLink, ReplacesTheTargetAndKeepsTheLink) {
  TempDir dir;
  const auto [written_path, real] = GetParam().build(dir);
  // The link text is recorded first, to show the save neither rewrites the link nor replaces it
  // with a regular file.
  const std::string link_text_before = std::filesystem::read_symlink(written_path).string();
  const auto before = entries_of(dir.str());

  const auto written = write_text_file(written_path, "through the link");
  ASSERT_TRUE(written.ok()) << written.error();

  EXPECT_TRUE(std::filesystem::is_symlink(written_path));
  EXPECT_EQ(std::filesystem::read_symlink(written_path).string(), link_text_before);
  EXPECT_EQ(read_bytes(real), "through the link");
  EXPECT_FALSE(std::filesystem::is_symlink(real));
  // Each build sets 0640 on the real file, so this checks the target's mode is carried over.
  EXPECT_EQ(stat_of(real).st_mode & 07777, 0640u);
  // The top folder must hold the same entries as before and data only real.txt, so no temporary is
  // left beside the link or the target.
  EXPECT_EQ(entries_of(dir.str()), before);  // no temporary file left anywhere
  EXPECT_EQ(entries_of(dir.str() + "/data"), std::vector<std::string>{"real.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteSafetyThroughLink,
    ::testing::Values(LinkCase{"absolute_link",
                               [](const TempDir& d) {
                                 const std::string real = d.write("data/real.txt", kOld);
                                 testing::set_mode(real, 0640);
                                 std::filesystem::create_symlink(real, d.path() / "link.txt");
                                 return std::pair{d.str() + "/link.txt", real};
                               }},
                      LinkCase{"relative_link_into_other_folder",
                               [](const TempDir& d) {
                                 const std::string real = d.write("data/real.txt", kOld);
                                 testing::set_mode(real, 0640);
                                 // A relative link text resolves against the link's folder, not
                                 // the working directory.
                                 std::filesystem::create_symlink("data/real.txt",
                                                                 d.path() / "link.txt");
                                 return std::pair{d.str() + "/link.txt", real};
                               }},
                      LinkCase{"chain_of_links",
                               [](const TempDir& d) {
                                 const std::string real = d.write("data/real.txt", kOld);
                                 testing::set_mode(real, 0640);
                                 std::filesystem::create_symlink("data/real.txt",
                                                                 d.path() / "first");
                                 // Two hops, each relative: second → first → data/real.txt.
                                 std::filesystem::create_symlink("first", d.path() / "second");
                                 return std::pair{d.str() + "/second", real};
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteSafety, LinkToMissingFileCreatesTheTargetAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "data");
  // A dangling link: the save must create data/real.txt through it and leave the link in place.
  std::filesystem::create_symlink("data/real.txt", dir.path() / "link.txt");
  ASSERT_TRUE(write_text_file(dir.str() + "/link.txt", "created").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(read_bytes(dir.str() + "/data/real.txt"), "created");
  EXPECT_EQ(entries_of(dir.str() + "/data"), std::vector<std::string>{"real.txt"});
}

TEST(WriteSafety, LongFileNameStillGetsATemporaryFile) {
  TempDir dir;
  const std::string name = std::string(240, 'e') +
                           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                           ".txt";
  // 240 + 8 + 4 = 252 bytes, just under the 255-byte name limit, so any longer name derived from
  // it for the temporary could pass that limit.
  ASSERT_LE(name.size(), 255u);
  const std::string path = dir.write(name, kOld);
  const ino_t before = stat_of(path).st_ino;
  ASSERT_TRUE(write_text_file(path, "new").ok());
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_NE(stat_of(path).st_ino, before);
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{name});
}

TEST(WriteSafety, FileInTheWorkingFolderIsReplacedBeside) {
  TempDir dir;
  dir.write("plain.txt", kOld);
  // A bare name with no folder part, so the temporary must be placed in the working folder.
  testing::ScopedWorkingDir cwd(dir.path());
  const ino_t before = stat_of("plain.txt").st_ino;
  ASSERT_TRUE(write_text_file("plain.txt", "new").ok());
  EXPECT_NE(stat_of("plain.txt").st_ino, before);
  EXPECT_EQ(read_bytes("plain.txt"), "new");
  EXPECT_EQ(entries_of("."), std::vector<std::string>{"plain.txt"});
}

// Several hard links: the name saved gets the new content whole, by rename;
// the other names keep the old content. Writing in place would keep them
// shared but could leave all of them torn.
TEST(WriteSafety, FileWithTwoHardLinksIsReplacedWholeAndTheOtherNameKeepsTheOldContent) {
  TempDir dir;
  const std::string first = dir.write("first.txt", kOld + kOld);
  const std::string second = dir.str() + "/second.txt";
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  // Both names share one inode, so both carry 0640 before the save.
  testing::set_mode(first, 0640);
  const ino_t before = stat_of(first).st_ino;

  ASSERT_TRUE(write_text_file(second, "new").ok());
  EXPECT_EQ(read_bytes(second), "new");
  EXPECT_EQ(read_bytes(first), kOld + kOld);
  EXPECT_NE(stat_of(second).st_ino, before);
  EXPECT_EQ(stat_of(first).st_ino, before);
  // Both link counts of 1 show the rename split the two names apart.
  EXPECT_EQ(stat_of(first).st_nlink, 1u);
  EXPECT_EQ(stat_of(second).st_nlink, 1u);
  EXPECT_EQ(stat_of(second).st_mode & 07777, 0640u);
  EXPECT_EQ(entries_of(dir.str()), (std::vector<std::string>{"first.txt", "second.txt"}));
}

// ---- written in place ----

TEST(WriteSafety, DeviceIsWrittenInPlace) {
  const auto written = write_text_file("/dev/null", std::string(100000, 'x'));
  EXPECT_TRUE(written.ok()) << written.error();
  // /dev/null must still be a character device, not a regular file renamed over it.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(WriteSafety, PipeIsWrittenInPlace) {
  TempDir dir;
  const std::string fifo = dir.str() + "/pipe";
  testing::make_fifo(fifo);
  std::string received;
  // Opening a FIFO to write blocks until a reader opens it, and 200000 bytes exceed what a pipe
  // buffers. Without this thread the save would never finish.
  std::thread reader([&] { received = read_bytes(fifo); });
  const std::string sent(200000, 'p');
  const auto written = write_text_file(fifo, sent);
  reader.join();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(received, sent);
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"pipe"});
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(WriteSafety, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
  TempDir dir;
  const std::string folder = dir.str() + "/locked";
  std::filesystem::create_directory(folder);
  const std::string path = dir.write("locked/doc.txt", kOld + kOld);
  testing::set_mode(path, 0666);
  // 0555 forbids creating or renaming in the folder while the 0666 file stays writable. The parent
  // gets 0755 so an unprivileged child can reach it.
  testing::set_mode(folder, 0555);
  testing::set_mode(dir.str(), 0755);
  const ino_t before = stat_of(path).st_ino;
  const auto seen = testing::run_in_child(
      [&] {
        const auto written = write_text_file(path, "in place");
        return written.ok() ? std::string("written") : written.error();
      },
      /*unprivileged=*/true);
  // Write permission is restored before any ASSERT can return, so the folder can still be cleaned
  // up.
  testing::set_mode(folder, 0755);
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  EXPECT_EQ(*seen, "written");
  EXPECT_EQ(read_bytes(path), "in place");
  EXPECT_EQ(stat_of(path).st_ino, before);
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"doc.txt"});
}

// In a sticky folder (like /tmp) another user's writable file may be written
// but not renamed over: the temporary file is dropped and the file written in
// place.
TEST(WriteSafety, OthersFileInAStickyFolderIsWrittenInPlace) {
  if (!testing::running_as_root()) GTEST_SKIP() << "needs a file owned by another user";
  TempDir dir;
  const std::string path = dir.write("doc.txt", kOld + kOld);
  testing::set_mode(path, 0666);
  // Sticky and world-writable: the child can create a temporary here but cannot rename over
  // doc.txt, which root owns.
  testing::set_mode(dir.str(), 01777);
  const ino_t before = stat_of(path).st_ino;
  const auto seen = testing::run_in_child(
      [&] {
        const auto written = write_text_file(path, "in place");
        return written.ok() ? std::string("written") : written.error();
      },
      /*unprivileged=*/true);
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  EXPECT_EQ(*seen, "written");
  EXPECT_EQ(read_bytes(path), "in place");
  EXPECT_EQ(stat_of(path).st_ino, before);
  // Owner still 0 shows the file was not replaced by one belonging to the child.
  EXPECT_EQ(stat_of(path).st_uid, 0u);
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"doc.txt"});
}

// A pseudo file system takes no new files (ENOENT here): written in place.
TEST(WriteSafety, PseudoFileIsWrittenInPlace) {
  const auto seen = testing::run_in_child(
      [] {
        const auto written = write_text_file("/proc/self/comm", "renamed");
        return written.ok() ? read_bytes("/proc/self/comm") : written.error();
      },
      /*unprivileged=*/false);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, "renamed\n");
}

// A file bind-mounted over another cannot be renamed over (EBUSY).
TEST(WriteSafety, BindMountedFileIsWrittenInPlace) {
  if (!testing::running_as_root()) GTEST_SKIP() << "bind mounts need root";
  TempDir dir;
  const std::string source = dir.write("source.txt", kOld);
  const std::string target = dir.write("target.txt", "");
  // Mounts source over target, so target cannot be renamed over.
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mount refused here: " << strerror(errno);
  }
  const auto written = write_text_file(target, "through the mount");
  ::umount2(target.c_str(), MNT_DETACH);
  ASSERT_TRUE(written.ok()) << written.error();
  // The content reached the mounted file, and both names are still present.
  EXPECT_EQ(read_bytes(source), "through the mount");
  EXPECT_EQ(entries_of(dir.str()), (std::vector<std::string>{"source.txt", "target.txt"}));
}

// Written in place on a full disk: the room is reserved before the first
// byte is overwritten, so the save fails with the old content whole.
TEST(WriteSafety, FileWrittenInPlaceOnAFullDiskKeepsTheOldContent) {
  if (!testing::running_as_root()) GTEST_SKIP() << "mounting needs root";
  TempDir dir;
  const std::string mount_point = dir.str() + "/small";
  std::filesystem::create_directory(mount_point);
  testing::TmpfsMount small(mount_point, "size=64k");
  if (!small.ok()) GTEST_SKIP() << "tmpfs mount refused here: " << strerror(errno);
  const std::string path = dir.write("small/doc.txt", kOld);
  // A file mounted over itself cannot be renamed over (EBUSY): written in place.
  if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mount refused here: " << strerror(errno);
  }
  // Every reading is taken while the mount is in place, and the mount is removed before the first
  // ASSERT.
  const auto written = write_text_file(path, std::string(256 * 1024, 'n'));
  const std::string after_failure = read_bytes(path);
  const auto fits = write_text_file(path, "short");
  const std::string after_fitting = read_bytes(path);
  const ino_t inode = stat_of(path).st_ino;
  ::umount2(path.c_str(), MNT_DETACH);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Écriture impossible : No space left on device (os error 28)");
  EXPECT_EQ(after_failure, kOld);
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(after_fitting, "short");
  // The same inode after both saves shows they were written in place.
  EXPECT_EQ(stat_of(path).st_ino, inode);
  EXPECT_EQ(entries_of(mount_point), std::vector<std::string>{"doc.txt"});
}

// ---- the modes of the program's own files ----

struct SaveModeCase {
  const char* name;
  std::optional<mode_t> existing;  // nullopt: no file before
  SaveMode mode;
  mode_t expected;
  friend void PrintTo(const SaveModeCase& c, std::ostream* os) { *os << c.name; }
};

class WriteSafetySaveMode : public ::testing::TestWithParam<SaveModeCase> {};

TEST_P(WriteSafetySaveMode, GivesTheFileItsPermissionBits) {
  TempDir dir;
  const std::string path = dir.str() + "/file";
  if (GetParam().existing) {
    dir.write("file", kOld);
    testing::set_mode(path, *GetParam().existing);
  }
  // With umask 022 the row that asks no mode gets 0644, while an asked mode such as 0600 or 0640
  // has no bits that 022 removes.
  testing::ScopedUmask mask(022);
  const auto written = write_whole_file(path, "new", GetParam().mode);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(stat_of(path).st_mode & 07777, GetParam().expected);
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(entries_of(dir.str()), std::vector<std::string>{"file"});
}

// keep_mode false makes even an existing file take 0600, as in "existing_made_private".
constexpr SaveMode kPrivate{.new_file = 0600, .keep_mode = false};

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteSafetySaveMode,
    ::testing::Values(SaveModeCase{"new_file_less_the_umask", std::nullopt, {}, 0644},
                      SaveModeCase{"existing_keeps_its_bits", 0604, {}, 0604},
                      SaveModeCase{"new_private_file", std::nullopt, kPrivate, 0600},
                      SaveModeCase{"existing_made_private", 0644, kPrivate, 0600},
                      SaveModeCase{"new_file_mode_asked", std::nullopt, {.new_file = 0640}, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe where the program keeps a file of its own must not hold up the
// user-interface thread until someone reads it.
TEST(WriteSafety, PipeWithoutReaderFailsAtOnceWhenNotToWait) {
  TempDir dir;
  const std::string fifo = dir.str() + "/pipe";
  testing::make_fifo(fifo);
  // Opening a FIFO to write without blocking fails with ENXIO (6) when no reader is open. Unlike
  // the write_text_file messages above, this error has no prefix.
  const auto written = write_whole_file(fifo, "x", {.wait_for_reader = false});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "No such device or address (os error 6)");
  // The pipe must be left as it was, not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace quorvane::commands
