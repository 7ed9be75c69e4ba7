#include "window/user_activation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::host {
namespace {

using std::chrono::milliseconds;

UserActivation::Instant at(int ms) { return UserActivation::Instant{} + milliseconds(ms); }

// What happens on a view, in order: "press@T" (a key or button reaching the
// page at T ms), "asks@T" (whether a request then is the user's doing),
// "download" (one starting), "asked:X" (a navigation to X starting),
// "download:X" (a download of X starting), "shown:X" (a page answered the
// navigation to X), "commit" (another page), "gesture@T" (the engine says
// the page acts on a user gesture at T), "window" (whether a press is there
// to open a window with, which the window then spends).
struct ActivationCase {
  const char* name;
  std::vector<std::string> events;
  std::string answers;  // one letter per question: y or n
};

void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }

class ActivationTest : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationTest, CountsWhatTheUserPressed) {
  const auto& c = GetParam();
  UserActivation activation;
  std::string answers;
  for (const std::string& event : c.events) {
    const auto time = [&event] { return at(std::stoi(event.substr(event.find('@') + 1))); };
    if (event.starts_with("press@")) activation.note_press(time());
    if (event.starts_with("asks@")) answers += activation.active(time()) ? 'y' : 'n';
    if (event == "download") answers += activation.take_download() ? 'y' : 'n';
    if (event.starts_with("asked:")) activation.note_request(event.substr(6));
    if (event.starts_with("shown:")) activation.forget_request(event.substr(6));
    if (event.starts_with("download:")) {
      answers += activation.take_download(event.substr(9)) ? 'y' : 'n';
    }
    if (event == "commit") activation.page_changed();
    if (event.starts_with("gesture@")) activation.note_gesture(time());
    if (event == "window") {
      const bool opens = activation.unspent();
      if (opens) activation.spend();
      answers += opens ? 'y' : 'n';
    }
  }
  EXPECT_EQ(answers, c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationTest,
    ::testing::Values(
        ActivationCase{"nothing_pressed", {"asks@1000", "download"}, "nn"},
        ActivationCase{"a_request_as_the_user_types", {"press@1000", "asks@1090"}, "y"},
        ActivationCase{"five_seconds_on", {"press@1000", "asks@6000", "asks@6001"}, "yn"},
        ActivationCase{"a_press_from_before_the_request_s_clock", {"press@5000", "asks@4000"}, "n"},
        ActivationCase{"one_download_per_press",
                       {"press@1000", "download", "download", "press@2000", "download"},
                       "yny"},
        ActivationCase{
            "presses_do_not_add_up", {"press@1000", "press@1001", "download", "download"}, "yn"},
        // However long the server takes to answer the click.
        ActivationCase{"a_slow_download_still_has_its_press", {"press@1000", "download"}, "y"},
        // A download the page asked for by itself, slow to arrive, does not
        // take the download of a press that came meanwhile.
        ActivationCase{"asked_for_before_the_press",
                       {"asked:/a", "press@1000", "download:/a", "download:/b"},
                       "ny"},
        ActivationCase{"asked_for_after_the_press",
                       {"press@1000", "asked:/a", "asked:/b", "download:/b", "download:/a"},
                       "yn"},
        ActivationCase{"each_press_gives_one_to_what_it_asked_for",
                       {"press@1000", "asked:/a", "press@2000", "asked:/a", "download:/a",
                        "download:/a", "download:/a"},
                       "yyn"},
        ActivationCase{
            "a_press_spent_by_a_later_request_is_spent_for_earlier_ones",
            {"press@1000", "asked:/a", "press@2000", "asked:/b", "download:/b", "download:/a"},
            "yn"},
        // A frame that showed a page then: its address is no download of
        // before the press.
        ActivationCase{"a_page_shown_in_a_frame_is_no_download",
                       {"asked:/a", "shown:/a", "press@1000", "download:/a"},
                       "y"},
        ActivationCase{"a_new_page_forgets_what_was_asked",
                       {"press@1000", "asked:/a", "commit", "press@2000", "download:/a"},
                       "y"},
        ActivationCase{"a_new_page_starts_with_nothing",
                       {"press@1000", "commit", "asks@1001", "download"},
                       "nn"},
        ActivationCase{"one_window_per_press", {"press@1000", "window", "window"}, "yn"},
        // A key pressed as the page showed: the engine gave it to the new
        // page, whose commit was reported here after the press.
        ActivationCase{"a_press_that_came_before_the_commit_was_reported",
                       {"press@1000", "commit", "gesture@1010", "asked:/a", "download:/a",
                        "asks@1020", "download"},
                       "yyn"},
        ActivationCase{"a_window_of_a_press_that_came_before_the_commit_was_reported",
                       {"press@1000", "commit", "gesture@1010", "window", "window"},
                       "yn"},
        ActivationCase{
            "given_back_once",
            {"press@1000", "commit", "gesture@1010", "download", "gesture@1020", "download"},
            "yn"},
        ActivationCase{"what_the_page_asked_for_before_that_gesture_came_by_itself",
                       {"press@1000", "commit", "asked:/own", "gesture@1010", "asked:/pressed",
                        "download:/own", "download:/pressed"},
                       "ny"},
        ActivationCase{"a_press_long_ago_is_not_given_back",
                       {"press@1000", "commit", "gesture@7000", "download"},
                       "n"},
        // The page before acted on the press (a link it followed, a
        // download, a window): it was that page's, whatever the new one does.
        ActivationCase{
            "a_press_the_page_before_navigated_with",
            {"press@1000", "gesture@1001", "commit", "gesture@1500", "download", "asks@1501"},
            "nn"},
        ActivationCase{
            "a_press_the_page_before_downloaded_with",
            {"press@1000", "asked:/a", "download:/a", "commit", "gesture@1500", "download"},
            "yn"},
        ActivationCase{"a_press_the_page_before_opened_a_window_with",
                       {"press@1000", "window", "commit", "gesture@1500", "window"},
                       "yn"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
