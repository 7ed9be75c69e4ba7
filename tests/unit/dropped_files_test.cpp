/*
 * Tests three pieces of drop handling with parameter tables. local_files_in_uri_list turns a URI
 * list into local paths. past_drop_bounds words why a drop over the file-count or byte bounds
 * gives a page nothing. without_file_addresses strips file addresses from a list the page itself
 * dragged. The last table also feeds each stripped list back through local_files_in_uri_list, so
 * anything the stripping keeps must yield no local file when read as a drop.
 */
#include "window/dropped_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/drop_rules.hpp"

namespace quorvane::host {
namespace {

struct ListCase {
  const char* name;
  std::string list;
  std::vector<std::string> files;
};

class DroppedFilesTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DroppedFilesTest, TakesTheLocalFilesOfAUriList) {
  // The rows expect CRLF or bare LF line ends, percent escapes decoded into raw bytes, a scheme
  // and a localhost host matched without regard to case, and comment and blank lines skipped. A
  // whole line is dropped, not cut, for another host, a relative path, an escaped NUL or slash, a
  // bad or cut escape, or a query or fragment.
  EXPECT_EQ(local_files_in_uri_list(GetParam().list), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFilesTest,
    ::testing::Values(
        ListCase{"file_manager_list",
                 "file:///tmp/a.txt\r\nfile:///tmp/b.png\r\n",
                 {"/tmp/a.txt", "/tmp/b.png"}},
        ListCase{"bare_line_breaks_and_no_last_one", "file:///a\nfile:///b", {"/a", "/b"}},
        ListCase{
            "escapes_decoded", "file:///tmp/My%20Notes%C3%A9.md", {"/tmp/My Notes\xC3\xA9.md"}},
        ListCase{"localhost_and_one_slash", "FILE://LocalHost/x\r\nfile:/y\r\n", {"/x", "/y"}},
        ListCase{
            "comments_blank_lines_and_spaces", "# from Files\r\n\r\n  file:///z  \r\n", {"/z"}},
        ListCase{
            "other_schemes_left_out", "https://a.example/\r\nfile:///k\r\nmailto:x@y\r\n", {"/k"}},
        ListCase{"another_machine", "file://server/share/a", {}},
        ListCase{"relative", "file:a.txt\r\nfile://", {}},
        ListCase{"nul_escape", "file:///tmp/a%00b", {}},
        ListCase{"escaped_slash", "file:///tmp/a%2Fb", {}},
        ListCase{"bad_or_cut_escapes", "file:///a%zz\r\nfile:///b%4", {}},
        ListCase{"query_or_fragment", "file:///a?x\r\nfile:///b#y", {}}, ListCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop described by its file count and total bytes, with the exact message past_drop_bounds
// should return.
struct BoundsCase {
  const char* name;
  size_t files;
  uint64_t bytes;
  const char* message;  // nullptr: within the bounds
};

class DropBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(DropBoundsTest, SaysWhyAPageGotNothing) {
  const auto message = past_drop_bounds("Quorvane Organizer", GetParam().files, GetParam().bytes);
  if (GetParam().message == nullptr) {
    // The streamed text is only evaluated when the check fails, that is when a message exists, so
    // the dereference only runs on a message that is there.
    EXPECT_FALSE(message) << *message;
  } else {
    // value_or turns a missing message into a text no row expects, so an in-bounds result fails
    // this row with a readable difference.
    EXPECT_EQ(message.value_or("(nothing)"), GetParam().message);
  }
}

// One gibibyte, 2 to the 30th bytes; the rows build their sizes from it.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Rows sit on both sides of each bound: exactly kMostFilesPerDrop files and kMostBytesPerDrop
// bytes pass, and one more of either fails. The size in parentheses has one decimal, 2.1 GiB for
// one byte over and 5.5 GiB for five and a half GiB. The row with only 10 bytes expects no size at
// all.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropBoundsTest,
    ::testing::Values(
        BoundsCase{"one_large_attachment", 1, kGiB, nullptr},
        BoundsCase{"at_both_bounds", kMostFilesPerDrop, kMostBytesPerDrop, nullptr},
        BoundsCase{"one_file_too_many", kMostFilesPerDrop + 1, 10,
                   "Quorvane Organizer gave this page none of the 101 dropped files: one drop "
                   "brings a page at most 100 files and 2 GiB in all."},
        BoundsCase{"one_byte_too_many", 2, kMostBytesPerDrop + 1,
                   "Quorvane Organizer gave this page none of the 2 dropped files (2.1 GiB): one "
                   "drop brings a page at most 100 files and 2 GiB in all."},
        BoundsCase{"far_too_large", 3, 5 * kGiB + kGiB / 2,
                   "Quorvane Organizer gave this page none of the 3 dropped files (5.5 GiB): one "
                   "drop brings a page at most 100 files and 2 GiB in all."}),
    [](const auto& info) { return std::string(info.param.name); });

// A list as a page might drag it, and the text without_file_addresses should keep of it.
struct StripCase {
  const char* name;
  std::string list;
  std::string kept;
};

class OwnDragTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(OwnDragTest, KeepsNoFileOfAListOurPageWrote) {
  const std::string kept = without_file_addresses(GetParam().list);
  EXPECT_EQ(kept, GetParam().kept);
  EXPECT_TRUE(local_files_in_uri_list(kept).empty());
}

// The rows expect file addresses to be recognised as the address parser reads them. A leading
// space and control byte before the scheme, tabs inside it, mixed case, one slash and a localhost
// host all still count. A file address that only appears inside another link's query is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnDragTest,
    ::testing::Values(
        StripCase{"files_only", "file:///etc/passwd\r\nfile:///home/u/.ssh/id_rsa\r\n", ""},
        StripCase{"links_kept", "https://a.example/\r\nfile:///etc/passwd\r\nhttps://b.example/",
                  "https://a.example/\r\nhttps://b.example/"},
        StripCase{"as_the_address_parser_reads_it",
                  " \x01"
                  "FiLe:///a\n\tfi\tle:/b\n",
                  ""},
        StripCase{"one_slash_and_localhost", "file:/etc/passwd\nfile://localhost/etc/passwd", ""},
        StripCase{"mentions_are_not_addresses", "https://a.example/?u=file:///x\n",
                  "https://a.example/?u=file:///x\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
