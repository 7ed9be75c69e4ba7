// What the window does when its page cannot be shown: which failed loads get
// the error page, where that page stands, what its Reload loads, which
// hand-overs are refused and what follows a web process ending.
#include "window/page_recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace quorvane::host {
namespace {

using namespace std::chrono_literals;

// The start page, passed to retry_target as what Reload loads when the failed address is not a web
// address.
constexpr const char* kStart = "quorvane://localhost/index.html";

// One failure kind, and whether it should bring up the error page.
struct FailureCase {
  const char* name;
  LoadFailure failure;
  bool error_page;
};

class LoadFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTest, OnlyALoadThatLeavesNoPageGetsTheErrorPage) {
  EXPECT_EQ(failure_shows_error_page(GetParam().failure), GetParam().error_page);
}

// Only LoadFailure::other does; a cancelled load or one stopped by policy leaves the page that is
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    ::testing::Values(FailureCase{"replaced_by_another_load", LoadFailure::cancelled, false},
                      FailureCase{"turned_into_a_download_or_refused",
                                  LoadFailure::interrupted_by_policy, false},
                      FailureCase{"the_page_is_not_there", LoadFailure::other, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One failed address, with where the error page stands, the address it names and what its Reload
// loads.
struct PlaceCase {
  const char* name;
  const char* failed;
  const char* content_uri;  // where the error page stands
  const char* address;      // what it names
  const char* retry;        // what its Reload loads
};

class ErrorPagePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ErrorPagePlaceTest, StandsAtAWebAddressOrOnABlankPage) {
  const auto& c = GetParam();
  // error_page_place takes only the failed address, while retry_target also takes the start page
  // to fall back on.
  const ErrorPagePlace place = error_page_place(c.failed);
  EXPECT_EQ(place.content_uri, c.content_uri);
  EXPECT_EQ(place.address, c.address);
  EXPECT_EQ(retry_target(c.failed, kStart), c.retry);
}

// A web address keeps all three fields at the failed address. Every other row, including the start
// page in any case and an empty address, stands on about:blank, names nothing and retries the
// start page.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorPagePlaceTest,
    ::testing::Values(
        PlaceCase{"https_page", "https://organizer.example/a?b", "https://organizer.example/a?b",
                  "https://organizer.example/a?b", "https://organizer.example/a?b"},
        PlaceCase{"http_page", "http://127.0.0.1:8080/", "http://127.0.0.1:8080/",
                  "http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        // Never at the host's own origin, whose pages hold local rights.
        PlaceCase{"the_start_page", kStart, "about:blank", "", kStart},
        PlaceCase{"the_start_page_in_upper_case", "QUORVANE://LOCALHOST/index.html", "about:blank",
                  "", kStart},
        PlaceCase{"the_bridge", "quorvane-ipc://localhost/x", "about:blank", "", kStart},
        PlaceCase{"a_local_file", "file:///etc/passwd", "about:blank", "", kStart},
        PlaceCase{"a_data_document", "data:text/html,x", "about:blank", "", kStart},
        PlaceCase{"a_blank_page", "about:blank", "about:blank", "", kStart},
        PlaceCase{"script", "javascript:alert(1)", "about:blank", "", kStart},
        PlaceCase{"no_address", "", "about:blank", "", kStart}),
    [](const auto& info) { return std::string(info.param.name); });

// One response: its HTTP status, whether the engine would show it as a page, and the refusal text
// expected, or none.
struct HandOverCase {
  const char* name;
  unsigned status;
  bool shown_as_page;
  std::optional<std::string> refusal;
};

class HandOverTest : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandOverTest, AnAnswerWithNothingToShowGetsTheErrorPage) {
  const auto& c = GetParam();
  EXPECT_EQ(refused_hand_over({.status = c.status, .shown_as_page = c.shown_as_page}), c.refusal);
}

// Status 204 or 205 is refused as having no page whatever its type. Otherwise a response not shown
// as a page is refused as a file, and any shown status, even 500, passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTest,
    ::testing::Values(HandOverCase{"a_page", 200, true, std::nullopt},
                      HandOverCase{"a_server_error_page", 500, true, std::nullopt},
                      HandOverCase{"no_content", 204, true,
                                   "The server answered with no page to show (HTTP 204)."},
                      HandOverCase{"reset_content", 205, true,
                                   "The server answered with no page to show (HTTP 205)."},
                      HandOverCase{"no_content_of_a_type_not_shown", 204, false,
                                   "The server answered with no page to show (HTTP 204)."},
                      HandOverCase{"a_file", 200, false,
                                   "The server answered with a file instead of a page."}),
    [](const auto& info) { return std::string(info.param.name); });

// How the page's process ended, whether it was still opening, how many restarts were already
// spent, and the answer, texts and remaining restarts expected.
struct CrashCase {
  const char* name;
  PageEnd end;
  bool opening;
  size_t restarts_spent;  // of the window's three a minute
  CrashAnswer answer;
  const char* heading;
  const char* message;
  // Counted after the call by spending until refused, which shows whether recover_from_crash spent
  // one.
  size_t restarts_left;
};

constexpr const char* kWhileOpening =
    "The page stopped while it was opening. The server may have sent the window to an address "
    "that it cannot open, such as a file on this computer.";

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, ACrashedPageComesBackAFewTimesThenGetsTheErrorPage) {
  const auto& c = GetParam();
  // A fresh three-a-minute budget for each case.
  RestartBudget restarts(3, 60s);
  // Every spend uses the same instant, so none ages out during a case.
  const auto now = RestartBudget::Clock::time_point{} + 1000s;
  // ASSERT ends the case at once if the setup itself cannot spend.
  for (size_t i = 0; i < c.restarts_spent; ++i) ASSERT_TRUE(restarts.try_spend(now));
  // The application name passed here appears in the while-opening heading.
  const CrashRecovery recovery =
      recover_from_crash("Quorvane Organizer", c.end, c.opening, restarts, now);
  EXPECT_EQ(recovery.answer, c.answer);
  EXPECT_EQ(recovery.heading, c.heading);
  EXPECT_EQ(recovery.message, c.message);
  size_t left = 0;
  while (restarts.try_spend(now)) ++left;
  EXPECT_EQ(left, c.restarts_left) << "restarts spent by the answer";
}

// Trace: first_crash spends one of three and reloads, leaving 2. fourth_crash finds all 3 spent
// and shows the error page. A crash while opening shows the error page without spending, leaving
// 3. An end by the host does nothing and leaves heading and message empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrashTest,
    ::testing::Values(
        CrashCase{"ended_by_the_host", PageEnd::by_host, false, 0, CrashAnswer::nothing, "", "", 3},
        CrashCase{"ended_by_the_host_while_opening", PageEnd::by_host, true, 0,
                  CrashAnswer::nothing, "", "", 3},
        CrashCase{"first_crash", PageEnd::crashed, false, 0, CrashAnswer::reload, "", "", 2},
        CrashCase{"third_crash_in_a_minute", PageEnd::crashed, false, 2, CrashAnswer::reload, "",
                  "", 0},
        CrashCase{"fourth_crash_in_a_minute", PageEnd::crashed, false, 3, CrashAnswer::error_page,
                  "The page stopped working",
                  "The process that shows it ended unexpectedly, again and again.", 0},
        CrashCase{"out_of_memory_again", PageEnd::out_of_memory, false, 3, CrashAnswer::error_page,
                  "The page stopped working",
                  "It used more memory than the system allows, again and again.", 0},
        CrashCase{"out_of_memory_once", PageEnd::out_of_memory, false, 0, CrashAnswer::reload, "",
                  "", 2},
        // A reload would only stop the page again: no restart is spent.
        CrashCase{"while_opening", PageEnd::crashed, true, 0, CrashAnswer::error_page,
                  "Quorvane Organizer could not open the page", kWhileOpening, 3},
        CrashCase{"out_of_memory_while_opening", PageEnd::out_of_memory, true, 3,
                  CrashAnswer::error_page, "Quorvane Organizer could not open the page",
                  kWhileOpening, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
