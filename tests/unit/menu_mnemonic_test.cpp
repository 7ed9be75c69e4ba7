/*
 * Checks that underscore_mnemonic turns menu text, which marks its access key with '&', into the
 * form GTK reads: a '_' before the key letter, with each literal '_' doubled.
 */
#include "menus/menu_mnemonic.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

// One row of the table: name becomes the test's suffix, text is the input and shown is the exact
// output expected.
struct Case {
  const char* name;
  const char* text;
  const char* shown;
};

class UnderscoreMnemonic : public testing::TestWithParam<Case> {};

TEST_P(UnderscoreMnemonic, MarksTheAccessKeyAsGtkReadsIt) {
  EXPECT_EQ(underscore_mnemonic(GetParam().text), GetParam().shown);
}

// Worked example "A&&&B": the pair "&&" gives a literal '&', and the third '&' marks B, so the
// result is "A&_B". Only the first marker counts, and an '&' with nothing after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnderscoreMnemonic,
    testing::Values(Case{"plain", "Open", "Open"}, Case{"empty", "", ""},
                    Case{"marker_first", "&File", "_File"},
                    Case{"marker_inside", "Save &As…", "Save _As…"},
                    Case{"underscore_is_text", "snake_case.md", "snake__case.md"},
                    Case{"underscore_and_marker", "&Open my_notes", "_Open my__notes"},
                    Case{"double_ampersand_is_text", "Cut && Paste", "Cut & Paste"},
                    Case{"double_then_marker", "A&&&B", "A&_B"},
                    Case{"second_marker_dropped", "&One &Two", "_One Two"},
                    Case{"trailing_ampersand_kept", "Q&", "Q&"},
                    Case{"lone_ampersand_only", "&", "&"},
                    Case{"multibyte_letter", "&Élan", "_Élan"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::host
