/*
 * Checks decide_download, which weighs a page's origin, a UserActivation that may hold one press,
 * the answers kept for sites and the answers dismissed on this page, and returns start, ask or
 * refuse. After each decision take_download shows whether the press is still available for another
 * download. Among the cases: a kept grant lets every download start and leaves the press in place,
 * a kept denial or a dismissal refuses unless the user pressed, and an empty origin or the
 * program's own page never asks.
 */
#include "downloads/download_gate.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

constexpr const char* kSite = "https://organizer.example";
constexpr const char* kAllowed = "https://allowed.example";
constexpr const char* kBlocked = "https://blocked.example";
constexpr const char* kClosed = "https://closed.example";

struct GateCase {
  const char* name;
  const char* origin;
  bool pressed;  // the user pressed something on the page, unused yet
  DownloadVerdict expected;
  bool press_left;  // the press is still there for another download
};

// Makes failure messages show the case name instead of the struct's raw bytes.
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, GivesOneDownloadPerPressAndAsksForMore) {
  const auto& c = GetParam();
  PermissionAnswers kept;
  kept.remember(kAllowed, Feature::automatic_downloads, Answer::granted);
  kept.remember(kBlocked, Feature::automatic_downloads, Answer::denied);
  // A grant for a different feature on the same site must not count as permission to download.
  kept.remember(kSite, Feature::notifications, Answer::granted);
  PermissionAnswers dismissed;
  dismissed.remember(kClosed, Feature::automatic_downloads, Answer::denied);
  UserActivation activation;
  if (c.pressed) activation.note_press(UserActivation::Instant{});
  EXPECT_EQ(decide_download(c.origin, "", activation, kept, dismissed), c.expected);
  // A press that starts a download without a kept grant is used up; under a kept grant the press
  // is left in place.
  EXPECT_EQ(activation.take_download(), c.press_left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GateTest,
    ::testing::Values(
        GateCase{"a_click_on_export", kSite, true, DownloadVerdict::start, false},
        GateCase{"nobody_clicked", kSite, false, DownloadVerdict::ask, false},
        GateCase{"a_site_allowed_them_all_keeps_the_press", kAllowed, true, DownloadVerdict::start,
                 true},
        GateCase{"a_site_allowed_them_all_unpressed", kAllowed, false, DownloadVerdict::start,
                 false},
        GateCase{"a_blocked_site_still_gets_its_click", kBlocked, true, DownloadVerdict::start,
                 false},
        GateCase{"a_blocked_site_unpressed", kBlocked, false, DownloadVerdict::refuse, false},
        GateCase{"closed_on_this_page", kClosed, false, DownloadVerdict::refuse, false},
        GateCase{"a_blank_window_clicked", "", true, DownloadVerdict::start, false},
        GateCase{"a_blank_window_nobody_to_ask", "", false, DownloadVerdict::refuse, false},
        GateCase{"the_programs_own_page", "quorvane://localhost", false, DownloadVerdict::refuse,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
