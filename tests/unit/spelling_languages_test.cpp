/*
 * Checks that spelling_languages turns a list of locale names into the language names that
 * spelling dictionaries use. Going by the expected lists, the encoding suffix and any @modifier
 * are dropped, repeats collapse to their first place, order is kept, and C, C.UTF-8 and POSIX add
 * nothing.
 */
#include "runtime/spelling_languages.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

// One row: a test name, the locale names passed in, and the dictionary names expected back, in
// order.
struct LanguageCase {
  const char* name;
  std::vector<std::string> locale_names;
  std::vector<std::string> expected;
};

// Lets gtest print a failing case by its name instead of the bytes of its vectors.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class SpellingLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SpellingLanguageTest, TheDesktopsLanguagesAsDictionariesNameThem) {
  const auto& c = GetParam();
  EXPECT_EQ(spelling_languages(c.locale_names), c.expected);
}

// Each case's name also names the generated test, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Locales, SpellingLanguageTest,
    ::testing::Values(
        LanguageCase{
            "one_locale", {"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt", "C"}, {"pt_BR", "pt"}},
        LanguageCase{"language_list_first",
                     {"fr_CA.UTF-8", "fr_CA", "fr.UTF-8", "fr", "en_GB", "en", "C"},
                     {"fr_CA", "fr", "en_GB", "en"}},
        LanguageCase{"modifier_dropped",
                     {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"},
                     {"sr_RS", "sr"}},
        LanguageCase{"the_c_locale_has_none", {"C.UTF-8", "C", "C"}, {}},
        LanguageCase{"posix_has_none", {"POSIX", "C"}, {}}, LanguageCase{"nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
