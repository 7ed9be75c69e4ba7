/*
 * Checks bound_text, which cuts page-supplied text to a TextBound, and bound_page_text, which cuts
 * it to the bound that text_bound gives each PageText kind. The table cases pin down how
 * characters are counted, how ill-formed bytes, controls and line breaks are rewritten, how rows
 * wrap at a column width, and how an end-kept bound keeps a scheme and the tail of a site. The
 * sweep at the end feeds huge inputs of four shapes through every listed kind. It checks that each
 * result is valid UTF-8, carries the ellipsis and stays within both the character bound and the
 * row bound.
 */
#include "window/page_text_bounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

using namespace std::string_literals;

// The ellipsis is three bytes in UTF-8 but counts as one character against a bound: in
// one_over_leaves_room_for_the_ellipsis, 9 kept characters plus the ellipsis make exactly 10.
const std::string kEllipsis = "…";
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Only the character count is set, so rows and columns stay at their defaults.
constexpr TextBound one_line(size_t characters) { return {.characters = characters}; }
// The character bound of 1000 is far above any case that uses this helper, so only the row count
// and the wrap width decide where the text is cut.
constexpr TextBound rows(size_t rows, size_t columns) {
  return {.characters = 1000, .rows = rows, .columns = columns};
}
constexpr TextBound end_kept(size_t characters) {
  return {.characters = characters, .keep_end = true};
}

struct BoundCase {
  const char* name;
  std::string text;
  TextBound bound;
  std::string expected;
  friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
};

class BoundText : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundText, CutsAtItsBound) {
  EXPECT_EQ(bound_text(GetParam().text, GetParam().bound), GetParam().expected);
}

// In rows_within_the_character_bound, 9 a's, the line break, one b and the ellipsis add up to the
// bound of 12, so a break counts as a character. In no_lone_space_before_the_ellipsis, the first 5
// characters are "abc" and two spaces, and the spaces are dropped before the ellipsis. In
// a_long_line_takes_several_rows, 25 characters at 10 columns fill 2 rows with 20. In
// empty_rows_count, the three empty lines use all 3 rows, leaving only the ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundText,
    ::testing::Values(
        BoundCase{"empty", "", one_line(10), ""}, BoundCase{"fits", "hello", one_line(10), "hello"},
        BoundCase{"exactly_the_bound", "0123456789", one_line(10), "0123456789"},
        BoundCase{"one_over_leaves_room_for_the_ellipsis", "0123456789A", one_line(10),
                  "012345678" + kEllipsis},
        BoundCase{"counts_characters_not_bytes", "ééééé", one_line(5), "ééééé"},
        BoundCase{"never_splits_a_character", "ééééé", one_line(4), "ééé" + kEllipsis},
        BoundCase{"four_byte_characters", "😀😀😀", one_line(2), "😀" + kEllipsis},
        BoundCase{"ill_formed_bytes_kept_become_replacements",
                  "a\xFF"
                  "b\xE2\x82",
                  one_line(10), "a" + R + "b" + R},
        BoundCase{"ill_formed_bytes_count_as_one_character_each", "\xFF\xFE\xFD", one_line(2),
                  R + kEllipsis},
        BoundCase{"nul_and_controls_become_spaces", "a\0b\x1B[2Jc\x7F"s, one_line(20), "a b [2Jc "},
        BoundCase{"c1_controls_become_spaces",
                  "a\xC2\x85"
                  "b\xC2\x9B"
                  "c",
                  one_line(20), "a b c"},
        BoundCase{"one_line_takes_breaks_and_tabs_as_spaces", "a\nb\r\nc\rd\te", one_line(20),
                  "a b c d e"},
        BoundCase{"no_lone_space_before_the_ellipsis", "abc    defghij", one_line(6),
                  "abc" + kEllipsis},
        BoundCase{"rows_keep_breaks_and_tabs", "a\nb\tc", rows(3, 10), "a\nb\tc"},
        BoundCase{"crlf_is_one_break", "a\r\nb", rows(2, 10), "a\nb"},
        BoundCase{"lone_cr_is_a_break", "a\rb", rows(2, 10), "a\nb"},
        BoundCase{"rows_past_the_bound_are_cut", "1\n2\n3\n4\n5", rows(3, 10),
                  "1\n2\n3" + kEllipsis},
        BoundCase{"empty_rows_count", "\n\n\n\nlast", rows(3, 10), kEllipsis},
        BoundCase{"a_long_line_takes_several_rows", std::string(25, 'a'), rows(2, 10),
                  std::string(20, 'a') + kEllipsis},
        BoundCase{"a_line_of_the_row_width_takes_one_row", "0123456789\nnext", rows(2, 10),
                  "0123456789\nnext"},
        BoundCase{"rows_within_the_character_bound",
                  std::string(9, 'a') + "\n" + std::string(9, 'b'),
                  TextBound{.characters = 12, .rows = 5, .columns = 10},
                  std::string(9, 'a') + "\nb" + kEllipsis},
        BoundCase{"site_that_fits", "http://127.0.0.1:8080", end_kept(30), "http://127.0.0.1:8080"},
        BoundCase{"site_keeps_its_scheme_and_the_end_of_its_host",
                  "https://" + std::string(50, 'a') + ".accounts.example.com", end_kept(29),
                  "https://" + kEllipsis + "accounts.example.com"},
        BoundCase{"site_without_a_scheme_keeps_its_end", std::string(30, 'a') + "bc", end_kept(5),
                  kEllipsis + "aabc"},
        BoundCase{"site_cut_between_characters", "https://" + std::string(20, 'e') + "éé",
                  end_kept(12), "https://" + kEllipsis + "eéé"}));

class PageTextKinds : public ::testing::TestWithParam<PageText> {};

// Sixteen mebi-characters of each shape a page has sent: one long line, a
// line break after every character, two-byte characters, ill-formed bytes.
TEST_P(PageTextKinds, AnyPageTextComesOutWithinTheBound) {
  // The test reads the kind's bound only to measure the result, since bound_page_text is given the
  // kind and not the bound.
  const TextBound bound = text_bound(GetParam());
  ASSERT_GE(bound.characters, 2u);
  // 16 << 20 is 16,777,216 bytes; the loop below appends huge / 2 copies of the two-byte é, so all
  // four inputs are that many bytes long.
  const size_t huge = 16u << 20;
  for (const std::string& text : {std::string(huge, 'x'), std::string(huge, '\n'),
                                  [&] {
                                    std::string s;
                                    for (size_t i = 0; i < huge / 2; ++i) s += "é";
                                    return s;
                                  }(),
                                  std::string(huge, '\xFF')}) {
    const std::string bounded = bound_page_text(text, GetParam());
    EXPECT_TRUE(utf8::is_valid(bounded));
    // Every input is far over every bound, so each result must have been cut; on failure the first
    // 40 bytes are printed.
    EXPECT_NE(bounded.find(kEllipsis), std::string::npos) << bounded.substr(0, 40);
    size_t characters = 0;
    // Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10; the
    // count is exact only because is_valid was checked just above.
    for (unsigned char byte : bounded) characters += (byte & 0xC0) != 0x80;
    EXPECT_LE(characters, bound.characters);
    // N rows hold at most N - 1 line breaks, hence the strict comparison against rows.
    EXPECT_LT(static_cast<size_t>(std::count(bounded.begin(), bounded.end(), '\n')), bound.rows);
  }
}

// Only the kinds named here are swept.
INSTANTIATE_TEST_SUITE_P(Kinds, PageTextKinds,
                         ::testing::Values(PageText::dialog_message, PageText::prompt_answer,
                                           PageText::tooltip, PageText::option_label,
                                           PageText::window_title, PageText::realm,
                                           PageText::notification_title,
                                           PageText::notification_body, PageText::site));

}  // namespace
}  // namespace quorvane::host
