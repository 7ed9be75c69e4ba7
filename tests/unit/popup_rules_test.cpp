#include "window/popup_rules.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

constexpr const char* kRemote = "https://organizer.example/organizer.php";
constexpr const char* kStart = "quorvane://localhost/index.html";
constexpr const char* kSignIn = "https://accounts.example/sign-in?client=organizer";
constexpr bool kScript = true;
constexpr bool kLinkOrForm = false;
constexpr bool kGesture = true;
constexpr bool kNoGesture = false;
constexpr bool kOpens = true;
constexpr bool kRefused = false;

struct PopupCase {
  const char* name;
  bool by_script;
  bool gesture;
  const char* opener_page;
  const char* target;
  bool opens;
  bool activation_unspent = true;
  unsigned open_popups = 0;
};

class PopupRuleTest : public ::testing::TestWithParam<PopupCase> {};

TEST_P(PopupRuleTest, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(may_open_popup({.opened_by_script = c.by_script,
                            .user_gesture = c.gesture,
                            .activation_unspent = c.activation_unspent,
                            .open_popups = c.open_popups,
                            .opener_page = c.opener_page,
                            .target = c.target}),
            c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopupRuleTest,
    ::testing::Values(
        // A remote page's window.open during a click: a sign-in window.
        PopupCase{"sign_in_window", kScript, kGesture, kRemote, kSignIn, kOpens},
        PopupCase{"same_site_window", kScript, kGesture, kRemote, "https://organizer.example/auth",
                  kOpens},
        PopupCase{"blank_window_its_opener_fills", kScript, kGesture, kRemote, "", kOpens},
        PopupCase{"about_blank", kScript, kGesture, kRemote, "about:blank", kOpens},
        PopupCase{"from_the_error_page", kScript, kGesture, "about:blank", kSignIn, kOpens},
        // Browsers block a window.open that no user's click or key made.
        PopupCase{"no_gesture", kScript, kNoGesture, kRemote, kSignIn, kRefused},
        // Links and forms meant for a new window belong to the link opener.
        PopupCase{"link_or_form", kLinkOrForm, kGesture, kRemote, kSignIn, kRefused},
        PopupCase{"link_or_form_without_gesture", kLinkOrForm, kNoGesture, kRemote, kSignIn,
                  kRefused},
        // The host's own pages open none: the blank first page would be theirs.
        PopupCase{"from_the_start_page", kScript, kGesture, kStart, kSignIn, kRefused},
        PopupCase{"from_the_start_page_blank", kScript, kGesture, kStart, "", kRefused},
        PopupCase{"from_another_asset_address", kScript, kGesture, "quorvane://localhost/other",
                  kSignIn, kRefused},
        PopupCase{"from_the_asset_origin_with_user_info", kScript, kGesture,
                  "quorvane://evil@localhost/", kSignIn, kRefused},
        // Nor does a window open whose first page the navigation rule refuses.
        PopupCase{"at_the_start_page", kScript, kGesture, kRemote, kStart, kRefused},
        PopupCase{"at_an_upper_case_asset_address", kScript, kGesture, kRemote,
                  "QUORVANE://LOCALHOST/index.html", kRefused},
        PopupCase{"at_the_bridge", kScript, kGesture, kRemote,
                  "quorvane-ipc://localhost/read_text_file", kRefused},
        PopupCase{"at_a_local_file", kScript, kGesture, kRemote, "file:///etc/passwd", kRefused},
        // One click opens one window, and only a few are open at once.
        PopupCase{"second_window_of_one_click", kScript, kGesture, kRemote, kSignIn, kRefused,
                  false},
        PopupCase{"a_window_beside_four_open", kScript, kGesture, kRemote, kSignIn, kOpens, true,
                  kMaxOpenPopups - 1},
        PopupCase{"a_window_beside_the_most_open", kScript, kGesture, kRemote, kSignIn, kRefused,
                  true, kMaxOpenPopups},
        // Look-alikes of the asset origin are other origins: remote pages.
        PopupCase{"at_an_asset_look_alike", kScript, kGesture, kRemote,
                  "quorvane://evil.test/index.html", kOpens}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
