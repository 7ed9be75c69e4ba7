#include "site_permissions/input_guard.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quorvane::host {
namespace {

using std::chrono::milliseconds;

// Times after the clock's start, in milliseconds.
InputGuard::Instant at(int ms) { return InputGuard::Instant{} + milliseconds(ms); }

struct GuardCase {
  const char* name;
  int shown;
  std::optional<int> window_activated;
  int pressed;
  bool accepted;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, TakesAPressOnlyOnceTheQuestionHasBeenSeen) {
  const auto& c = GetParam();
  InputGuard guard;
  guard.shown(at(c.shown));
  if (c.window_activated) guard.window_activated(at(*c.window_activated));
  EXPECT_EQ(guard.accepts(at(c.pressed)), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTest,
                         ::testing::Values(
                             // Keys typed for the page as the bar appeared: 90 to 340 ms later.
                             GuardCase{"as_it_appears", 10000, std::nullopt, 10000, false},
                             GuardCase{"a_fast_typist", 10000, std::nullopt, 10090, false},
                             GuardCase{"a_slower_one", 10000, std::nullopt, 10340, false},
                             GuardCase{"just_before_half_a_second", 10000, std::nullopt, 10499,
                                       false},
                             GuardCase{"half_a_second_later", 10000, std::nullopt, 10500, true},
                             GuardCase{"long_after", 10000, std::nullopt, 70000, true},
                             // The window coming back to the front starts the wait again.
                             GuardCase{"just_after_coming_back", 10000, 20000, 20200, false},
                             GuardCase{"a_while_after_coming_back", 10000, 20000, 20500, true},
                             // A clock that went nowhere yet (the first moments of a run).
                             GuardCase{"at_the_clock_s_start", 0, std::nullopt, 100, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
