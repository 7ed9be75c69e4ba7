/*
 * Tests read_text_file and write_text_file against a real temporary folder. A read must give back
 * the file's bytes unchanged, refuse invalid UTF-8, and fail with a French message that carries
 * the path and the OS error text. A write must store exactly the bytes given, leave no other entry
 * beside the file, report failures without the path, and create files with 0666 less the umask.
 * Permission cases run in an unprivileged child, because a privileged user would pass the mode
 * bits. patterned_text and read_message build the large inputs and the expected read messages.
 */
#include "commands/text_files.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "file_test_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::commands {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// Causes expected after the colon, numbered as errno is on Linux: 2 ENOENT, 21 EISDIR, 20 ENOTDIR.
const std::string kNoSuchFile = "No such file or directory (os error 2)";
const std::string kIsFolder = "Is a directory (os error 21)";
const std::string kNotFolder = "Not a directory (os error 20)";
const std::string kNotUtf8 = "stream did not contain valid UTF-8";
const std::string kNulByte = "file name contained an unexpected NUL byte";

// The path appears exactly as passed, so an empty path yields two spaces before the colon, and a
// path holding a NUL puts that NUL into the message too.
std::string read_message(const std::string& path, const std::string& text) {
  return "Lecture impossible de " + path + " : " + text;
}

// Bytes of a known length that are valid UTF-8 and put a multi-byte
// character across every 64 KiB boundary.
std::string patterned_text(size_t length) {
  std::string text;
  text.reserve(length);
  while (text.size() < length) {
    // Up to the end, the text repeats a 7-byte cycle: a three-byte sequence at offsets 3 to 5,
    // then four 'a'. A sequence is only started when all of it fits, so the result is exactly
    // length bytes and never ends in a cut sequence. For example, length 10 gives "aaa", the
    // sequence, then "aaaa", while length 5 is five 'a' because 3 + 3 > 5.
    if (text.size() % 7 == 3 && text.size() + 3 <= length) {
      text += "\xE2\x82\xAC";
    } else {
      text += 'a';
    }
  }
  return text;
}

// ---- reading: content that comes back ----

struct ReadContentCase {
  // bytes is written to disk verbatim and must come back unchanged.
  const char* name;
  std::string bytes;
  // Printing by name keeps a failing multi-megabyte case from flooding the log.
  friend void PrintTo(const ReadContentCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTextFileContent : public ::testing::TestWithParam<ReadContentCase> {};

TEST_P(ReadTextFileContent, ComesBackByteForByte) {
  TempDir dir;
  // write returns the full path of the file it created.
  const std::string path = dir.write("file.txt", GetParam().bytes);
  const auto text = read_text_file(path);
  // Stops the test on failure, so value() is only compared after a success, and the error text is
  // shown otherwise.
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), GetParam().bytes);
}

// Nothing is normalised on reading: the byte order mark stays, CR and CRLF stay, and NUL bytes
// count as text. The s suffix keeps the NULs that a plain literal would cut off. Sizes of 65535,
// 65536, 65537 and 3 MiB + 5 bytes place the end just before, at and after 64 KiB, and past
// several such blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextFileContent,
    ::testing::Values(ReadContentCase{"empty", ""},
                      ReadContentCase{"byte_order_mark_kept", "\xEF\xBB\xBFtitre\n"},
                      ReadContentCase{"byte_order_mark_alone", "\xEF\xBB\xBF"},
                      ReadContentCase{"crlf_without_final_newline", "a\r\nb\r\nc"},
                      ReadContentCase{"lone_carriage_returns", "a\rb\r"},
                      ReadContentCase{"nul_bytes_are_text", "a\0b\0"s},
                      ReadContentCase{"multi_byte", "é€😀\xF4\x8F\xBF\xBF"},
                      ReadContentCase{"just_under_a_read_chunk", patterned_text(65535)},
                      ReadContentCase{"exactly_a_read_chunk", patterned_text(65536)},
                      ReadContentCase{"just_over_a_read_chunk", patterned_text(65537)},
                      ReadContentCase{"several_chunks", patterned_text(3 * 1024 * 1024 + 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- reading: failures ----

struct ReadErrorCase {
  const char* name;
  // Builds whatever the case needs inside the folder and returns the path to read; that path may
  // not exist.
  std::function<std::string(const TempDir&)> make_path;  // returns the path to read
  std::string text;                                      // the I/O error text
  friend void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTextFileError : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadTextFileError, NamesThePathAndTheCause) {
  TempDir dir;
  const std::string path = GetParam().make_path(dir);
  const auto text = read_text_file(path);
  ASSERT_FALSE(text.ok());
  // The expected text is rebuilt from the same path, so it holds whatever the lambda returned, NUL
  // included.
  EXPECT_EQ(text.error(), read_message(path, GetParam().text));
}

// Every encoding failure gives the same text, wherever the bad byte is: alone, after 70000 valid
// bytes, in a sequence cut at the end, in an encoded surrogate, or in Latin-1 text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextFileError,
    ::testing::Values(
        ReadErrorCase{"one_invalid_byte", [](const TempDir& d) { return d.write("f", "\xFF"); },
                      kNotUtf8},
        ReadErrorCase{"invalid_after_valid_text",
                      [](const TempDir& d) { return d.write("f", patterned_text(70000) + "\xC0"); },
                      kNotUtf8},
        ReadErrorCase{"cut_sequence_at_end",
                      [](const TempDir& d) { return d.write("f", "prix 5\xE2\x82"); }, kNotUtf8},
        ReadErrorCase{"encoded_surrogate",
                      [](const TempDir& d) { return d.write("f", "\xED\xA0\x80"); }, kNotUtf8},
        ReadErrorCase{"latin1", [](const TempDir& d) { return d.write("f", "caf\xE9"); }, kNotUtf8},
        ReadErrorCase{"missing_file", [](const TempDir& d) { return d.str() + "/missing.txt"; },
                      kNoSuchFile},
        ReadErrorCase{"missing_folder",
                      [](const TempDir& d) { return d.str() + "/no/such/file.txt"; }, kNoSuchFile},
        ReadErrorCase{"folder", [](const TempDir& d) { return d.str(); }, kIsFolder},
        ReadErrorCase{"file_used_as_folder",
                      [](const TempDir& d) { return d.write("f", "x") + "/inner"; }, kNotFolder},
        ReadErrorCase{"broken_link",
                      [](const TempDir& d) {
                        std::string link = d.str() + "/link";
                        // The target is never created, so following the link gives ENOENT rather
                        // than anything about the link itself.
                        std::filesystem::create_symlink(d.str() + "/gone", link);
                        return link;
                      },
                      kNoSuchFile},
        ReadErrorCase{"nul_in_path",
                      [](const TempDir& d) {
                        d.write("a", "exists");
                        // "a" is created so that the failure comes from the NUL and not from a
                        // missing file; the s suffix keeps the NUL inside the string.
                        return d.str() + "/a\0b"s;
                      },
                      kNulByte}),
    [](const auto& info) { return std::string(info.param.name); });

// The path is empty, so nothing sits between "de" and the colon but the two spaces of the format.
TEST(ReadTextFile, EmptyPathLeavesTwoBlanksBeforeTheColon) {
  const auto text = read_text_file("");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Lecture impossible de  : No such file or directory (os error 2)");
}

TEST(ReadTextFile, FollowsALinkToAFile) {
  TempDir dir;
  const std::string target = dir.write("target.txt", "via link");
  // The link points at an absolute target, so it resolves wherever it is read from.
  std::filesystem::create_symlink(target, dir.path() / "link.txt");
  const auto text = read_text_file(dir.str() + "/link.txt");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "via link");
}

TEST(ReadTextFile, RelativePathIsTakenFromTheWorkingFolder) {
  TempDir dir;
  dir.write("here.txt", "relative");
  // here.txt exists only in dir, so success needs the name to be taken relative to dir while cwd
  // is in scope.
  testing::ScopedWorkingDir cwd(dir.path());
  const auto text = read_text_file("here.txt");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "relative");
}

// A pipe has no size to plan for: the read grows as the data comes.
TEST(ReadTextFile, ReadsAPipeToItsEnd) {
  TempDir dir;
  const std::string fifo = dir.str() + "/pipe";
  testing::make_fifo(fifo);
  const std::string sent = patterned_text(300000);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread
  // while read_text_file opens the read end. 300000 bytes are more than a usual pipe buffer holds,
  // so the writes and reads interleave.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out << sent;
  });
  const auto text = read_text_file(fifo);
  // The read ends at end of file, which comes when the writer's stream closes at the end of the
  // lambda, so joining afterwards does not wait.
  writer.join();
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), sent);
}

TEST(ReadTextFile, FileWithoutReadPermissionIsRefused) {
  TempDir dir;
  const std::string path = dir.write("secret.txt", "x");
  // The folder stays searchable by everyone and only the file is closed to all, so Permission
  // denied can only come from the file.
  testing::set_mode(dir.str(), 0755);
  testing::set_mode(path, 0000);
  const auto seen = testing::run_in_child(
      [&] {
        const auto text = read_text_file(path);
        // Folding success into a "read: " string lets the one comparison below show either
        // outcome.
        return text.ok() ? "read: " + text.value() : text.error();
      },
      /*unprivileged=*/true);
  // run_in_child gives nothing when it could not run the lambda as an unprivileged user.
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  EXPECT_EQ(*seen, read_message(path, "Permission denied (os error 13)"));
}

// ---- writing ----

struct RoundTripCase {
  const char* name;
  std::string content;
  friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

// State of note.txt before the write: absent, longer than the new content, or shorter.
enum class Before { kMissing, kLonger, kShorter };

// Gives the test-name suffix; the return after the switch covers values outside the enum.
std::string before_name(Before before) {
  switch (before) {
    case Before::kMissing:
      return "new_file";
    case Before::kLonger:
      return "over_longer";
    case Before::kShorter:
      return "over_shorter";
  }
  return "unknown";
}

// Combined below: 7 contents times 3 prior states make 21 tests.
class WriteTextFileRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, Before>> {
};

TEST_P(WriteTextFileRoundTrip, StoresExactlyTheBytesGiven) {
  const auto& [round_trip, before] = GetParam();
  TempDir dir;
  const std::string path = dir.str() + "/note.txt";
  // 100 bytes longer, so a write that did not truncate would leave trailing 'o' bytes.
  if (before == Before::kLonger)
    dir.write("note.txt", std::string(round_trip.content.size() + 100, 'o'));
  // Half the content, e.g. 5 of the 10 bytes of "l1\r\nl2\r\nl3". Empty content leaves no file
  // here, so that case matches new_file.
  if (before == Before::kShorter && !round_trip.content.empty()) {
    dir.write("note.txt", round_trip.content.substr(0, round_trip.content.size() / 2));
  }
  const auto written = write_text_file(path, round_trip.content);
  ASSERT_TRUE(written.ok()) << written.error();
  // Checks the raw bytes on disk without read_text_file, then the round trip through it.
  EXPECT_EQ(testing::read_bytes(path), round_trip.content);
  const auto text = read_text_file(path);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), round_trip.content);
  // Only note.txt may remain, so a write must leave no other entry, such as a temporary sibling,
  // behind.
  EXPECT_EQ(testing::entries_of(dir.str()), std::vector<std::string>{"note.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextFileRoundTrip,
    ::testing::Combine(
        ::testing::Values(RoundTripCase{"empty", ""},
                          RoundTripCase{"byte_order_mark",
                                        "\xEF\xBB\xBF"
                                        "début"},
                          RoundTripCase{"crlf_without_final_newline", "l1\r\nl2\r\nl3"},
                          RoundTripCase{"mixed_line_ends", "a\nb\r\nc\rd\n\n"},
                          RoundTripCase{"nul_bytes", "a\0\0b"s}, RoundTripCase{"multi_byte", "é€😀"},
                          RoundTripCase{"two_mebibytes", patterned_text(2 * 1024 * 1024)}),
        ::testing::Values(Before::kMissing, Before::kLonger, Before::kShorter)),
    [](const auto& info) {
      // E.g. "empty_over_longer".
      return std::string(std::get<0>(info.param).name) + "_" + before_name(std::get<1>(info.param));
    });

struct WriteErrorCase {
  const char* name;
  std::function<std::string(const TempDir&)> make_path;
  std::string text;
  // Sorted names expected in the folder after the failed write: only what the case itself made.
  std::vector<std::string> entries_after;  // of the temporary folder
  friend void PrintTo(const WriteErrorCase& c, std::ostream* os) { *os << c.name; }
};

class WriteTextFileError : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteTextFileError, ReportsTheCauseWithoutThePathAndCreatesNothing) {
  TempDir dir;
  const std::string path = GetParam().make_path(dir);
  const auto written = write_text_file(path, "content");
  ASSERT_FALSE(written.ok());
  // Unlike read failures, write failures carry only the cause, without the path.
  EXPECT_EQ(written.error(), "Écriture impossible : " + GetParam().text);
  EXPECT_EQ(testing::entries_of(dir.str()), GetParam().entries_after);
}

// In missing_folder nothing, not even the missing folder, may be created; sub and f are the case's
// own fixtures.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTextFileError,
    ::testing::Values(
        WriteErrorCase{"missing_folder",
                       [](const TempDir& d) { return d.str() + "/missing/note.txt"; },
                       kNoSuchFile,
                       {}},
        WriteErrorCase{"folder", [](const TempDir& d) { return d.str(); }, kIsFolder, {}},
        WriteErrorCase{"sub_folder",
                       [](const TempDir& d) {
                         std::filesystem::create_directory(d.path() / "sub");
                         return d.str() + "/sub";
                       },
                       kIsFolder,
                       {"sub"}},
        WriteErrorCase{"file_used_as_folder",
                       [](const TempDir& d) { return d.write("f", "x") + "/inner"; },
                       kNotFolder,
                       {"f"}},
        WriteErrorCase{
            "nul_in_path", [](const TempDir& d) { return d.str() + "/a\0b"s; }, kNulByte, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteTextFile, EmptyPathIsAMissingFile) {
  const auto written = write_text_file("", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Écriture impossible : " + kNoSuchFile);
}

TEST(WriteTextFile, NulInPathLeavesTheFileBeforeTheNulAlone) {
  TempDir dir;
  const std::string before = dir.write("a", "keep");
  // Up to the NUL, the path names the existing file "a". A call that handed the string to the OS
  // as a C string would overwrite it, so "keep" must survive.
  const auto written = write_text_file(before + "\0tail"s, "overwrite");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(testing::read_bytes(before), "keep");
}

TEST(WriteTextFile, EmptyStringEmptiesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.write("full.txt", "some old text");
  const auto written = write_text_file(path, "");
  ASSERT_TRUE(written.ok()) << written.error();
  // Writing the empty string must truncate the file to 0 bytes, not leave it as it was.
  EXPECT_EQ(testing::stat_of(path).st_size, 0);
}

class WriteTextFileNewFileMode : public ::testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(WriteTextFileNewFileMode, Is0666LessTheUmask) {
  const auto [mask, expected] = GetParam();
  TempDir dir;
  const std::string path = dir.str() + "/new.txt";
  {
    // The umask applies only inside this block, and the scope ends even when the ASSERT returns
    // early.
    testing::ScopedUmask scoped(mask);
    const auto written = write_text_file(path, "x");
    ASSERT_TRUE(written.ok()) << written.error();
  }
  // 07777 keeps the permission and special bits and drops the file-type bits: 0666 & ~022 = 0644,
  // and 0666 & ~077 = 0600.
  EXPECT_EQ(testing::stat_of(path).st_mode & 07777, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTextFileNewFileMode,
                         ::testing::Values(std::pair<mode_t, mode_t>{022, 0644},
                                           std::pair<mode_t, mode_t>{0, 0666},
                                           std::pair<mode_t, mode_t>{077, 0600}));

TEST(WriteTextFile, RelativePathIsWrittenInTheWorkingFolder) {
  TempDir dir;
  testing::ScopedWorkingDir cwd(dir.path());
  dir.write("rel.txt", "old");
  const auto written = write_text_file("rel.txt", "new");
  ASSERT_TRUE(written.ok()) << written.error();
  // The old file is replaced in place: same name, new bytes, no extra entry.
  EXPECT_EQ(testing::read_bytes(dir.str() + "/rel.txt"), "new");
  EXPECT_EQ(testing::entries_of(dir.str()), std::vector<std::string>{"rel.txt"});
}

struct DeniedWriteCase {
  const char* name;
  mode_t folder_mode;
  // When set, "old" is written first and this mode applied to it.
  std::optional<mode_t> file_mode;  // none: the file does not exist
  friend void PrintTo(const DeniedWriteCase& c, std::ostream* os) { *os << c.name; }
};

class WriteTextFileDenied : public ::testing::TestWithParam<DeniedWriteCase> {};

TEST_P(WriteTextFileDenied, GivesOsError13AndChangesNothing) {
  TempDir dir;
  const std::string folder = dir.str() + "/f";
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/note.txt";
  if (GetParam().file_mode) {
    dir.write("f/note.txt", "old");
    testing::set_mode(path, *GetParam().file_mode);
  }
  // The top folder must be searchable by the child, so that the refusal comes from f or from the
  // file.
  testing::set_mode(dir.str(), 0755);
  testing::set_mode(folder, GetParam().folder_mode);
  const auto seen = testing::run_in_child(
      [&] {
        const auto written = write_text_file(path, "new");
        return written.ok() ? std::string("written") : written.error();
      },
      /*unprivileged=*/true);
  // Restored before any ASSERT can leave the test. TempDir only reopens its own top folder, so an
  // f left at 0555 or 0666 could not be emptied and removed.
  testing::set_mode(folder, 0755);
  ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
  EXPECT_EQ(*seen, "Écriture impossible : Permission denied (os error 13)");
  // A refused write keeps an existing file's old bytes and creates nothing when there was no file.
  if (GetParam().file_mode) {
    EXPECT_EQ(testing::read_bytes(path), "old");
    EXPECT_EQ(testing::entries_of(folder), std::vector<std::string>{"note.txt"});
  } else {
    EXPECT_EQ(testing::entries_of(folder), std::vector<std::string>{});
  }
}

// Three refusals: a 0444 file in an open folder, a new file in a folder without write permission,
// and a 0666 folder with no search bit, so the path cannot be resolved although the file is 0666.
INSTANTIATE_TEST_SUITE_P(Cases, WriteTextFileDenied,
                         ::testing::Values(DeniedWriteCase{"read_only_file", 0777, 0444},
                                           DeniedWriteCase{"new_file_in_read_only_folder", 0555,
                                                           std::nullopt},
                                           DeniedWriteCase{"folder_not_searchable", 0666, 0666}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::commands
