#include "window/page_key_echoes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::host {
namespace {

struct EchoCase {
  const char* name;
  std::vector<KeyStamp> sent;     // presses that went to the page, in order
  std::vector<KeyStamp> arrived;  // presses that came later, the focus elsewhere
  std::vector<bool> echoes;       // which of them are the page's echoes
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

std::vector<KeyStamp> presses(unsigned first_time, unsigned count) {
  std::vector<KeyStamp> out;
  for (unsigned i = 0; i < count; ++i) out.push_back({first_time + i, 40});
  return out;
}

class PageKeyEchoesTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(PageKeyEchoesTest, DropsOnlyThePagesOwnPressesComingBack) {
  const auto& c = GetParam();
  PageKeyEchoes echoes;
  for (const KeyStamp& press : c.sent) echoes.sent_to_page(press);
  std::vector<bool> seen;
  for (const KeyStamp& press : c.arrived) seen.push_back(echoes.take_echo(press));
  EXPECT_EQ(seen, c.echoes);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PageKeyEchoesTest,
    ::testing::Values(
        EchoCase{"the_pages_press_coming_back", {{1000, 40}}, {{1000, 40}}, {true}},
        EchoCase{"an_echo_is_taken_once", {{1000, 40}}, {{1000, 40}, {1000, 40}}, {true, false}},
        EchoCase{"keys_typed_where_the_focus_went",
                 {{1000, 40}},
                 {{1050, 41}, {1070, 30}},
                 {false, false}},
        EchoCase{"the_same_key_pressed_again", {{1000, 40}}, {{1200, 40}}, {false}},
        EchoCase{"another_key_of_the_same_moment", {{1000, 40}}, {{1000, 41}}, {false}},
        EchoCase{"echoes_in_any_order",
                 {{1000, 40}, {1010, 41}},
                 {{1010, 41}, {1000, 40}},
                 {true, true}},
        // The engine's echo while the page still has the focus comes to the
        // window too; the focus leaving after it leaves one echo to drop.
        EchoCase{"an_echo_seen_while_the_page_had_the_focus",
                 {{1000, 40}, {1000, 40}},
                 {{1000, 40}, {1000, 40}},
                 {true, false}},
        EchoCase{"presses_made_up_by_the_toolkit", {{0, 40}}, {{0, 40}}, {false}},
        EchoCase{"nothing_sent_to_the_page", {}, {{1000, 40}}, {false}},
        EchoCase{"the_oldest_forgotten_after_sixteen_more",
                 presses(1000, 17),
                 {{1000, 40}, {1016, 40}},
                 {false, true}}));

}  // namespace
}  // namespace quorvane::host
