/*
 * Checks the UTF-8 routines lossy and is_valid against one shared table, where each row gives
 * input bytes, the text lossy must return, and whether is_valid must accept the input. Both
 * parameterised tests run every row, so a row added once checks both functions. The PrintTo friend
 * and the name generator label each run by the row's name.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace quorvane::utf8 {
namespace {

using namespace std::string_literals;

// Expected lossy outputs are built by joining copies of R, so R + R means exactly two
// replacements.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string lossy;  // each maximal ill-formed subsequence -> one U+FFFD
  bool valid;
  // gtest then prints only the name of a failing row instead of dumping its raw bytes.
  friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, LossyReplacesEachMaximalIllFormedSubsequence) {
  // For a valid row the expected text repeats the input, so lossy must leave well-formed input
  // untouched, embedded NUL included.
  EXPECT_EQ(lossy(GetParam().bytes), GetParam().lossy);
}

TEST_P(Utf8, IsValidAgreesWithTheTable) { EXPECT_EQ(is_valid(GetParam().bytes), GetParam().valid); }

// Rows show the counting rule. "cut_three_byte_sequence" turns two bytes into one R, while
// "surrogate" and the overlong rows give one R per byte. "nul_is_valid" needs the s suffix: a
// plain literal would end at the NUL and the row would test "a" alone. The name lambda makes every
// row name a test name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    ::testing::Values(Utf8Case{"empty", "", "", true},
                      Utf8Case{"ascii", "plain text", "plain text", true},
                      Utf8Case{"nul_is_valid", "a\0b"s, "a\0b"s, true},
                      Utf8Case{"two_three_four_bytes", "é€😀", "é€😀", true},
                      Utf8Case{"byte_order_mark", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx", true},
                      Utf8Case{"highest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", true},
                      Utf8Case{"cut_three_byte_sequence",
                               "a\xE2\x82"
                               "b",
                               "a" + R + "b", false},
                      Utf8Case{"two_bytes_never_valid", "\xFF\xFE", R + R, false},
                      Utf8Case{"cut_four_byte_sequence_at_end", "ok\xF0\x9F\x98", "ok" + R, false},
                      Utf8Case{"cut_two_byte_sequence_at_end", "\xC3", R, false},
                      Utf8Case{"surrogate", "\xED\xA0\x80", R + R + R, false},
                      Utf8Case{"overlong_two_bytes", "\xC0\xAF", R + R, false},
                      Utf8Case{"overlong_three_bytes", "\xE0\x80\xAF", R + R + R, false},
                      Utf8Case{"overlong_four_bytes", "\xF0\x8F\xBF\xBF", R + R + R + R, false},
                      Utf8Case{"above_the_highest_code_point", "\xF4\x90\x80\x80", R + R + R + R,
                               false},
                      Utf8Case{"lead_byte_f5", "\xF5\x80", R + R, false},
                      Utf8Case{"lone_continuation", "\x80x", R + "x", false},
                      Utf8Case{"lead_then_ascii",
                               "\xE2"
                               "a\xE2\x82\xAC",
                               R + "a€", false},
                      Utf8Case{"latin1_word", "caf\xE9", "caf" + R, false},
                      // The validator takes ASCII eight bytes at a time: put the fault on
                      // either side of those steps.
                      Utf8Case{"fault_at_byte_7", "abcdefg\xFF", "abcdefg" + R, false},
                      Utf8Case{"fault_at_byte_8", "abcdefgh\xFF", "abcdefgh" + R, false},
                      Utf8Case{"fault_at_byte_9", "abcdefghi\xFF", "abcdefghi" + R, false},
                      Utf8Case{"fault_after_sixteen_ascii", "0123456789abcdef\xE2\x82",
                               "0123456789abcdef" + R, false},
                      Utf8Case{"multi_byte_across_a_step",
                               "abcdefg\xE2\x82\xAC"
                               "defgh",
                               "abcdefg€defgh", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::utf8
