// The small files the program reads whole at start: only a regular file no
// larger than the limit is read, and nothing in the file's place makes the
// read wait.

#include "base/bounded_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

// Size cap for every read; the cases place files at exactly kLimit and kLimit + 1 bytes.
constexpr size_t kLimit = 100;

struct ReadCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the path to read
  std::string expected;                             // as outcome_of says it
  // Set where file permission bits must take effect. The read then runs in a child process as
  // another user, and the case is skipped if that cannot be done.
  bool as_other_user = false;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// "read:<bytes>", "nothing there" or "refused:<why>": one text, so that a
// child process run as another user (for the cases where permission bits
// count) can send it back.
std::string outcome_of(const std::string& path) {
  // read_bounded_file has three outcomes: an error, an empty optional when nothing is at the path,
  // or the bytes. The third argument is the error text used for an oversize file.
  const auto read = read_bounded_file(path, kLimit, "too large");
  if (!read.ok()) return "refused:" + read.error();
  if (!read.value()) return "nothing there";
  return "read:" + *read.value();
}

std::string read_as(const std::string& bytes) { return "read:" + bytes; }
std::string refused(const std::string& why) { return "refused:" + why; }
constexpr const char* kNothing = "nothing there";

class ReadBoundedFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBoundedFile, ReadsOnlyASmallRegularFile) {
  const ReadCase& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  std::string got;
  if (c.as_other_user) {
    // The directory is opened to 0755 so the other user can reach the file; only the file's own
    // mode can then block the read.
    testing::set_mode(dir.str(), 0755);
    // An empty result means no other user was available, and the case is skipped rather than
    // failed.
    auto from_child = testing::run_in_child([&] { return outcome_of(path); }, true);
    if (!from_child) GTEST_SKIP() << "cannot run as a user other than root here";
    got = *from_child;
  } else {
    got = outcome_of(path);  // a FIFO that blocked would hang here
  }
  EXPECT_EQ(got, c.expected);
}

std::string in(const TempDir& d, const char* name) { return d.str() + "/" + name; }

// Links are followed: one to a file is read, and a dangling one counts as missing. Folders, FIFOs
// and devices are refused as not regular files without being read. Failures from the system come
// back with the system's own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBoundedFile,
    ::testing::Values(
        ReadCase{"ok", [](const TempDir& d) { return d.write("state.json", "{\"w\": 1}\n"); },
                 read_as("{\"w\": 1}\n")},
        ReadCase{"empty", [](const TempDir& d) { return d.write("state.json", ""); }, read_as("")},
        ReadCase{"bytes_kept_as_they_are",
                 [](const TempDir& d) {
                   // The explicit length lets the string hold its NUL byte; the case checks that
                   // bytes come back exactly as written.
                   return d.write("state.json", std::string("\xEF\xBB\xBF\r\n\0\xFF", 6));
                 },
                 read_as(std::string("\xEF\xBB\xBF\r\n\0\xFF", 6))},
        ReadCase{"exactly_the_limit",
                 [](const TempDir& d) { return d.write("state.json", std::string(kLimit, 'x')); },
                 read_as(std::string(kLimit, 'x'))},
        ReadCase{
            "one_byte_too_large",
            [](const TempDir& d) { return d.write("state.json", std::string(kLimit + 1, 'x')); },
            refused("too large")},
        ReadCase{"a_link_to_a_file",
                 [](const TempDir& d) {
                   d.write("real.json", "linked");
                   // The link is the path read, so the content comes from its target.
                   std::filesystem::create_symlink(in(d, "real.json"), in(d, "state.json"));
                   return in(d, "state.json");
                 },
                 read_as("linked")},
        ReadCase{"missing", [](const TempDir& d) { return in(d, "state.json"); }, kNothing},
        ReadCase{"a_dangling_link",
                 [](const TempDir& d) {
                   // A link whose target is missing gives "nothing there", the same as an absent
                   // file.
                   std::filesystem::create_symlink(in(d, "gone.json"), in(d, "state.json"));
                   return in(d, "state.json");
                 },
                 kNothing},
        ReadCase{"a_folder",
                 [](const TempDir& d) {
                   std::filesystem::create_directory(in(d, "state.json"));
                   return in(d, "state.json");
                 },
                 refused("not a regular file")},
        // Opened for reading without a writer, a FIFO would wait for one.
        ReadCase{"a_fifo_without_a_writer",
                 [](const TempDir& d) {
                   testing::make_fifo(in(d, "state.json"));
                   return in(d, "state.json");
                 },
                 refused("not a regular file")},
        ReadCase{"a_device", [](const TempDir&) { return std::string("/dev/zero"); },
                 refused("not a regular file")},
        ReadCase{"under_a_file",
                 [](const TempDir& d) { return d.write("state.json", "x") + "/inner.json"; },
                 refused("Not a directory (os error 20)")},
        ReadCase{"a_nul_in_the_path",
                 [](const TempDir& d) { return d.str() + std::string("/state\0.json", 12); },
                 refused("file name contained an unexpected NUL byte")},
        ReadCase{"unreadable",
                 [](const TempDir& d) {
                   std::string path = d.write("state.json", "secret");
                   // Mode 0000 denies reading to non-root users, which is why this case sets
                   // as_other_user.
                   testing::set_mode(path, 0000);
                   return path;
                 },
                 refused("Permission denied (os error 13)"), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
