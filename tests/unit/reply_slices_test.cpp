/*
 * Tests the UTF-8 aware slicing of reply text. slice_end picks where a slice that starts at a byte
 * offset ends under a byte limit, and SliceCursor walks a text with it, handing out offset and
 * length slices until one is marked last. The cases pin these rules: a cut never falls inside a
 * character, a character longer than the limit still goes whole, a limit of zero still moves on,
 * and bytes that are not UTF-8 are cut at the limit. The cursor tests also fix how empty text and
 * exact fits end.
 */
#include "bridge/reply_slices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

using namespace std::string_literals;

// One slice_end call: the text, the start offset, the byte limit and the expected end offset.
// PrintTo names a failing case by its name instead of printing its raw bytes.
struct EndCase {
  const char* name;
  std::string text;
  size_t from;
  size_t limit;
  size_t end;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class SliceEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SliceEnd, NeverSplitsACharacter) {
  const EndCase& c = GetParam();
  // For example, take "a" then a three-byte character, starting at 0. A limit of 3 lands inside
  // that character, so the end steps back to 1. A limit of 4 lands just after it, so the end is 4.
  EXPECT_EQ(slice_end(c.text, c.from, c.limit), c.end);
}

// "a" then one character of two, three or four bytes: a limit of 2, 3 or 4
// falls inside it, so the slice ends before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliceEnd,
    ::testing::Values(
        EndCase{"ascii_cut_where_the_limit_falls", "abcdef", 0, 4, 4},
        EndCase{"limit_past_the_end", "abc", 0, 10, 3},
        EndCase{"limit_to_the_end_exactly", "abc", 0, 3, 3},
        EndCase{"no_limit_at_all", "abc", 1, SIZE_MAX, 3}, EndCase{"from_the_end", "abc", 3, 2, 3},
        EndCase{"two_bytes_cut_after_the_lead", "a\xC3\xA9", 0, 2, 1},
        EndCase{"two_bytes_whole", "a\xC3\xA9z", 0, 3, 3},
        EndCase{"three_bytes_cut_after_one", "a\xE2\x82\xAC", 0, 2, 1},
        EndCase{"three_bytes_cut_after_two", "a\xE2\x82\xACz", 0, 3, 1},
        EndCase{"three_bytes_whole", "a\xE2\x82\xACz", 0, 4, 4},
        EndCase{"four_bytes_cut_after_one", "a\xF0\x9F\x98\x80z", 0, 2, 1},
        EndCase{"four_bytes_cut_after_two", "a\xF0\x9F\x98\x80z", 0, 3, 1},
        EndCase{"four_bytes_cut_after_three", "a\xF0\x9F\x98\x80z", 0, 4, 1},
        EndCase{"four_bytes_whole", "a\xF0\x9F\x98\x80z", 0, 5, 5},
        EndCase{"cut_before_a_lead_byte", "ab\xC3\xA9", 0, 2, 2},
        EndCase{"from_inside_the_text", "ab\xE2\x82\xAC\xC3\xA9", 2, 4, 5},
        // One character longer than the limit still goes, whole.
        EndCase{"four_byte_character_over_a_limit_of_one", "\xF0\x9F\x98\x80z", 0, 1, 4},
        EndCase{"three_byte_character_over_a_limit_of_two", "x\xE2\x82\xACz", 1, 2, 4},
        EndCase{"a_limit_of_nothing_moves_on_by_a_character", "\xC3\xA9z", 0, 0, 2},
        EndCase{"a_limit_of_nothing_over_ascii", "abc", 1, 0, 2},
        // Not UTF-8: no character to keep whole, cut at the limit.
        EndCase{"a_run_of_continuation_bytes", "\x80\x80\x80\x80\x80\x80", 0, 2, 2},
        EndCase{"a_lead_byte_too_far_back", "a\x80\x80\x80\x80\x80", 0, 5, 5}));

// An empty text still yields exactly one slice, of length zero and marked last, so a caller that
// loops on next gets one slice rather than none.
TEST(SliceCursor, AnEmptyTextIsOneEmptyLastSlice) {
  SliceCursor cursor;
  const auto slice = cursor.next("", kReplySliceBytes);
  ASSERT_TRUE(slice);
  EXPECT_EQ(slice->offset, 0U);
  EXPECT_EQ(slice->length, 0U);
  EXPECT_TRUE(slice->last);
  EXPECT_TRUE(cursor.finished());
  EXPECT_FALSE(cursor.next("", kReplySliceBytes)) << "handed out twice";
}

// A text of exactly the limit ends in its first slice, which is marked last at once instead of
// leaving an empty tail. A finished cursor refuses even an unlimited call.
TEST(SliceCursor, ATextOfExactlyOneSliceIsHandedOutOnce) {
  const std::string text(64, 'x');
  SliceCursor cursor;
  const auto slice = cursor.next(text, 64);
  ASSERT_TRUE(slice);
  EXPECT_EQ(slice->length, 64U);
  EXPECT_TRUE(slice->last);
  EXPECT_FALSE(cursor.next(text, 64));
  EXPECT_FALSE(cursor.next(text, SIZE_MAX)) << "the rest of a finished text";
}

// 65 bytes at a limit of 64: the first slice takes 64 bytes and is not last. The second takes the
// remaining byte at offset 64.
TEST(SliceCursor, OneByteOverASliceTakesTwo) {
  const std::string text(65, 'x');
  SliceCursor cursor;
  const auto first = cursor.next(text, 64);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->last);
  EXPECT_FALSE(cursor.finished());
  const auto second = cursor.next(text, 64);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->offset, 64U);
  EXPECT_EQ(second->length, 1U);
  EXPECT_TRUE(second->last);
  EXPECT_FALSE(cursor.next(text, 64));
}

// The limit may change between calls. After a first slice of 3 bytes, SIZE_MAX hands out the
// remaining 7 bytes as one last slice.
TEST(SliceCursor, NoLimitHandsOutTheRestAfterSomeSlices) {
  const std::string text = "0123456789";
  SliceCursor cursor;
  ASSERT_TRUE(cursor.next(text, 3));
  const auto rest = cursor.next(text, SIZE_MAX);
  ASSERT_TRUE(rest);
  EXPECT_EQ(text.substr(rest->offset, rest->length), "3456789");
  EXPECT_TRUE(rest->last);
  EXPECT_FALSE(cursor.next(text, SIZE_MAX));
}

// Every limit from one character up to past the text's length: the slices
// are valid UTF-8 each, no longer than the limit (it is at least the longest
// character), and they join into the text.
TEST(SliceCursor, SlicesOfMixedTextAreWholeCharactersAndJoinIntoIt) {
  // Appends prefixes of 1 to 10 bytes of a 10-byte run made of one ASCII, one two-byte, one
  // three-byte and one four-byte character, 40 times over. Many prefixes end mid-character, so
  // utf8::lossy must repair them before slicing.
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"s.substr(0, 1 + i % 10);
  // The cut above leaves broken sequences: keep whole characters only.
  text = utf8::lossy(text);
  ASSERT_TRUE(utf8::is_valid(text));
  // Limits start at 4, the longest character, so no slice is ever forced over the limit. The top
  // limit is one past the size, where a single slice holds the whole text.
  for (size_t limit = 4; limit <= text.size() + 1; ++limit) {
    SliceCursor cursor;
    std::string joined;
    size_t slices = 0;
    while (const auto slice = cursor.next(text, limit)) {
      const std::string piece = text.substr(slice->offset, slice->length);
      ASSERT_TRUE(utf8::is_valid(piece)) << "limit " << limit << ", slice " << slices;
      ASSERT_LE(piece.size(), limit);
      ASSERT_EQ(slice->offset, joined.size());
      joined += piece;
      ++slices;
      ASSERT_EQ(slice->last, joined.size() == text.size());
      if (!slice->last) {
        // A slice that is not last may fall short of the limit by at most three bytes, the most
        // that backing up to a character boundary can leave out. With a limit of 10, a slice of 6
        // bytes or fewer fails this check.
        ASSERT_GT(piece.size(), limit - 4) << "cut earlier than it had to";
      }
    }
    EXPECT_EQ(joined, text) << "limit " << limit;
  }
}

}  // namespace
}  // namespace quorvane::host
