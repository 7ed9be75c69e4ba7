/*
 * Tests ActivationTokens, which keeps the activation token a notification server offers for each
 * ServerId and hands it over when a click for that id arrives. The parameterised test replays the
 * signals in order, calling offered for tokens and take_for_click for clicks. It then compares
 * what each click received, where an empty string means no token.
 */
#include "notifications/activation_tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::host {
namespace {

// One signal from the server: ActivationToken (with a token) or
// ActionInvoked (without).
struct Signal {
  ServerId id;
  std::optional<std::string> token;
};

// Helpers for compact signal lists: a token signal carries text, a click carries none.
Signal token(ServerId id, std::string text) { return {id, std::move(text)}; }
Signal click(ServerId id) { return {id, std::nullopt}; }

struct TokenCase {
  const char* name;
  std::vector<Signal> signals;
  std::vector<std::string> clicks_get;  // what each click in turn is given
};

// Makes gtest print only the case name on failure instead of dumping the vectors.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class ActivationTokensTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ActivationTokensTest, EachClickGetsTheTokenSentJustBeforeItOnly) {
  ActivationTokens tokens;
  std::vector<std::string> given;
  for (const Signal& signal : GetParam().signals) {
    if (signal.token) {
      tokens.offered(signal.id, *signal.token);
    } else {
      given.push_back(tokens.take_for_click(signal.id));
    }
  }
  EXPECT_EQ(given, GetParam().clicks_get);
}

// Texts exactly at and one past kLongestToken. The first is handed over; the second is dropped and
// also clears the older token.
const std::string kLong(ActivationTokens::kLongestToken + 1, 't');
const std::string kLongest(ActivationTokens::kLongestToken, 't');

// A token is given once. One stored for another id is never given, and any click discards it, so a
// click on 7 removes the token for 8. A later token replaces an earlier one, and an empty token
// clears it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationTokensTest,
    ::testing::Values(
        TokenCase{"a_server_of_version_1_2",
                  {token(7, "gnome-shell/x_TIME5"), click(7)},
                  {"gnome-shell/x_TIME5"}},
        TokenCase{"a_server_that_sends_none", {click(7)}, {""}},
        // Tokens are good once.
        TokenCase{"a_second_click_without_one_of_its_own",
                  {token(7, "first"), click(7), click(7)},
                  {"first", ""}},
        TokenCase{"each_click_with_its_own",
                  {token(7, "a"), click(7), token(7, "b"), click(7)},
                  {"a", "b"}},
        TokenCase{"one_for_another_notification", {token(8, "eight"), click(7)}, {""}},
        TokenCase{"a_click_between_uses_it_up", {token(8, "eight"), click(7), click(8)}, {"", ""}},
        TokenCase{"the_latest_wins", {token(7, "old"), token(7, "new"), click(7)}, {"new"}},
        TokenCase{"an_empty_one_leaves_none", {token(7, "old"), token(7, ""), click(7)}, {""}},
        TokenCase{
            "one_too_long_for_the_compositor", {token(7, "old"), token(7, kLong), click(7)}, {""}},
        TokenCase{"the_longest_taken", {token(7, kLongest), click(7)}, {kLongest}}),
    [](const auto& info) { return std::string(info.param.name); });

// clear drops stored tokens, so the next click for that id gets an empty string.
TEST(ActivationTokensClearTest, AServerGoneTakesItsTokenWithIt) {
  ActivationTokens tokens;
  tokens.offered(7, "token");
  tokens.clear();
  EXPECT_EQ(tokens.take_for_click(7), "");
}

}  // namespace
}  // namespace quorvane::host
