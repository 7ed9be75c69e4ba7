// The pure halves of the window's guards: dropped data, restarts of a
// crashed page and the error page's text.
#include <gtest/gtest.h>

#include <string>

#include "window/drop_rules.hpp"
#include "window/error_page.hpp"
#include "window/restart_budget.hpp"

namespace quorvane::host {
namespace {

using namespace std::string_literals;

// One dropped payload, and whether names_script_address should find a javascript: address in it.
struct DropCase {
  const char* name;
  std::string data;
  bool script;
};

class DropRulesTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropRulesTest, FindsScriptAddresses) {
  EXPECT_EQ(names_script_address(GetParam().data), GetParam().script);
}

// Expected true: the scheme at the start of any line of the data, in any case, after leading
// spaces and controls, split by a tab or line break, or as UTF-16 with zero bytes between letters.
// Expected false: the scheme later in a line, only part of it, or no data.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropRulesTest,
    ::testing::Values(
        DropCase{"plain", "javascript:alert(1)", true},
        DropCase{"any_case", "JavaScript:void(0)", true},
        DropCase{"leading_spaces_and_controls", " \x01\t javascript:x", true},
        DropCase{"tab_inside_the_scheme", "java\tscript:x", true},
        DropCase{"line_break_inside_the_scheme", "java\nscript:x", true},
        DropCase{"second_of_a_uri_list", "https://a.example/\r\njavascript:x\r\n", true},
        DropCase{"netscape_url_with_title", "javascript:x\nA title", true},
        DropCase{"utf16", std::string("j\0a\0v\0a\0s\0c\0r\0i\0p\0t\0:\0x\0", 24), true},
        DropCase{"web_link", "https://organizer.example/", false},
        DropCase{"uri_list_of_files", "file:///tmp/a.md\r\nfile:///tmp/b.md\r\n", false},
        DropCase{"text_that_mentions_it", "see javascript: later", false},
        DropCase{"scheme_only_in_part", "javascrip", false}, DropCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestartBudgetTest, AllowsAFewPerWindowThenRefusesUntilTheyAge) {
  using namespace std::chrono_literals;
  // At most three restarts inside any 60-second span.
  RestartBudget budget(3, 60s);
  const auto t0 = RestartBudget::Clock::time_point{} + 1000s;
  EXPECT_TRUE(budget.try_spend(t0));
  EXPECT_TRUE(budget.try_spend(t0 + 1s));
  EXPECT_TRUE(budget.try_spend(t0 + 2s));
  // The fourth within the minute is refused, and so is one at 59 s, while the spend at t0 is still
  // inside the window.
  EXPECT_FALSE(budget.try_spend(t0 + 3s));
  EXPECT_FALSE(budget.try_spend(t0 + 59s));
  // The first restart is a minute old: one more may happen.
  EXPECT_TRUE(budget.try_spend(t0 + 60s));
  // The slot freed at 60 s is spent at once, so a second call at the same instant is refused.
  EXPECT_FALSE(budget.try_spend(t0 + 60s));
  // After reset a spend at 61 s succeeds, even though the spends at 1 s, 2 s and 60 s are still
  // inside the minute.
  budget.reset();
  EXPECT_TRUE(budget.try_spend(t0 + 61s));
}

TEST(ErrorPageTest, EscapesEveryFieldAndLeavesMarksInValuesAlone) {
  // The message carries a literal @ADDRESS@ that must survive, while @HEADING@ and @MESSAGE@ must
  // be gone. So inserted values are not scanned for marks a second time.
  const std::string page = render_error_page(
      {"<b>heading</b>", "a \"message\" & 'more' @ADDRESS@", "https://x.example/?a=<script>"});
  EXPECT_NE(page.find("&lt;b&gt;heading&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("a &quot;message&quot; &amp; &#39;more&#39; @ADDRESS@"), std::string::npos);
  EXPECT_NE(page.find("https://x.example/?a=&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("@HEADING@"), std::string::npos);
  EXPECT_EQ(page.find("@MESSAGE@"), std::string::npos);
  // The rendered page includes its Reload button.
  EXPECT_NE(page.find(">Reload</button>"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::host
