/*
 * Tests the permission rules built on stored answers. decide_permission turns a request kind and
 * origin into allow, deny or a question naming the features to ask about. It weighs kept answers,
 * answers the user dismissed on the current page, and whether a user gesture caused the request.
 * settled_answer reports whether stored answers already decide a set of features, query_permission
 * maps Permissions API names to a state, and prompt_text builds the question's wording. Every test
 * starts from the same remembered() answers for two origins.
 */
#include "site_permissions/permission_rules.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace quorvane::host {
namespace {

using Verdict = PermissionDecision::Verdict;

constexpr const char* kSite = "https://organizer.example";
constexpr const char* kOther = "https://other.example";

// The answers every case below starts from: kSite answered some questions,
// kOther others.
PermissionAnswers remembered() {
  PermissionAnswers answers;
  answers.remember(kSite, Feature::notifications, Answer::granted);
  answers.remember(kSite, Feature::geolocation, Answer::denied);
  answers.remember(kSite, Feature::camera, Answer::granted);
  answers.remember(kOther, Feature::microphone, Answer::granted);
  return answers;
}

// One request and the decision expected for it when nothing was dismissed and the user gestured.
struct DecisionCase {
  const char* name;
  RequestKind kind;
  const char* origin;
  PermissionDecision expected;
};

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

class DecisionTest : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionTest, Decides) {
  const auto& c = GetParam();
  const PermissionAnswers kept = remembered();
  // Nothing is dismissed, so only the kept answers and the request kind decide.
  const PermissionAnswers none;
  // Asked from a click: the user's input lets the page ask.
  EXPECT_EQ(
      decide_permission(c.kind, c.origin, {.kept = kept, .dismissed = none, .user_gesture = true}),
      c.expected);
}

// allow and deny carry no features; only an ask lists what the question covers.
const PermissionDecision kAllow{Verdict::allow, {}};
const PermissionDecision kDeny{Verdict::deny, {}};

PermissionDecision ask(std::vector<Feature> features) {
  return {Verdict::ask, std::move(features)};
}

// camera_granted_microphone_unanswered asks about both although the camera was granted, so a
// combined request is allowed only when each of its features is granted. The device list follows
// either device: kSite granted the camera and kOther the microphone, and both are allowed, while
// an origin with neither is denied. A different port makes a different origin, so none of kSite's
// answers apply.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecisionTest,
    ::testing::Values(
        // A remembered answer is given without asking.
        DecisionCase{"granted_notifications", RequestKind::notifications, kSite, kAllow},
        DecisionCase{"denied_location", RequestKind::geolocation, kSite, kDeny},
        DecisionCase{"granted_camera", RequestKind::camera, kSite, kAllow},
        // Otherwise the user is asked, per origin.
        DecisionCase{"unanswered_notifications", RequestKind::notifications, kOther,
                     ask({Feature::notifications})},
        DecisionCase{"unanswered_location", RequestKind::geolocation, kOther,
                     ask({Feature::geolocation})},
        DecisionCase{"unanswered_microphone", RequestKind::microphone, kSite,
                     ask({Feature::microphone})},
        DecisionCase{"unanswered_camera", RequestKind::camera, kOther, ask({Feature::camera})},
        DecisionCase{"an_origin_with_another_port", RequestKind::notifications,
                     "https://organizer.example:8443", ask({Feature::notifications})},
        // Camera with microphone: asked as one, unless either is settled.
        DecisionCase{"camera_granted_microphone_unanswered", RequestKind::camera_and_microphone,
                     kSite, ask({Feature::camera, Feature::microphone})},
        DecisionCase{"both_unanswered", RequestKind::camera_and_microphone, "https://third.example",
                     ask({Feature::camera, Feature::microphone})},
        // The device list follows the camera and the microphone.
        DecisionCase{"device_list_after_the_camera", RequestKind::device_info, kSite, kAllow},
        DecisionCase{"device_list_after_the_microphone", RequestKind::device_info, kOther, kAllow},
        DecisionCase{"device_list_of_a_stranger", RequestKind::device_info, "https://third.example",
                     kDeny},
        // Everything else is refused without asking, whatever was granted.
        DecisionCase{"screen_sharing", RequestKind::display_capture, kSite, kDeny},
        DecisionCase{"clipboard", RequestKind::clipboard, kSite, kDeny},
        DecisionCase{"media_keys", RequestKind::media_keys, kSite, kDeny},
        DecisionCase{"third_party_data", RequestKind::website_data_access, kSite, kDeny},
        DecisionCase{"pointer_lock", RequestKind::pointer_lock, kSite, kDeny},
        DecisionCase{"media_plugins", RequestKind::media_plugins, kSite, kDeny},
        DecisionCase{"unknown_kind", RequestKind::other, kSite, kDeny},
        // Only web pages are asked anything.
        DecisionCase{"the_programs_own_page", RequestKind::notifications, "quorvane://localhost",
                     kDeny},
        DecisionCase{"the_programs_own_page_location", RequestKind::geolocation,
                     "quorvane://localhost", kDeny},
        DecisionCase{"no_origin", RequestKind::camera, "", kDeny},
        DecisionCase{"a_file", RequestKind::notifications, "file://", kDeny}),
    [](const auto& info) { return std::string(info.param.name); });

// The same requests without the user's input, or after the user closed the
// question on this page.
struct CircumstanceCase {
  const char* name;
  RequestKind kind;
  const char* origin;
  bool user_gesture;
  bool closed_here;  // the notifications and camera questions of kOther
  PermissionDecision expected;
};

void PrintTo(const CircumstanceCase& c, std::ostream* out) { *out << c.name; }

class CircumstanceTest : public ::testing::TestWithParam<CircumstanceCase> {};

// Dismissals are passed as denied answers, so a question closed on this page counts as a refusal
// for as long as that set is passed in.
TEST_P(CircumstanceTest, AsksOnlyWhatTheUserCausedAndHasNotClosed) {
  const auto& c = GetParam();
  const PermissionAnswers kept = remembered();
  PermissionAnswers dismissed;
  // Only kOther's notifications and camera are closed; its geolocation stays open, which
  // another_question_still_asked relies on.
  if (c.closed_here) {
    dismissed.remember(kOther, Feature::notifications, Answer::denied);
    dismissed.remember(kOther, Feature::camera, Answer::denied);
  }
  EXPECT_EQ(
      decide_permission(c.kind, c.origin,
                        {.kept = kept, .dismissed = dismissed, .user_gesture = c.user_gesture}),
      c.expected);
}

// A kept answer applies with or without a gesture, and a dismissal refuses even with one. A
// missing gesture turns what would be a question into a refusal. A closed camera question refuses
// camera with microphone, since one refusal settles a combined request.
INSTANTIATE_TEST_SUITE_P(
    Cases, CircumstanceTest,
    ::testing::Values(
        // A page asking as it loads, or on a timer: refused for now, unasked.
        CircumstanceCase{"location_nobody_asked_for", RequestKind::geolocation, kOther, false,
                         false, kDeny},
        CircumstanceCase{"notifications_nobody_asked_for", RequestKind::notifications, kOther,
                         false, false, kDeny},
        CircumstanceCase{"camera_nobody_asked_for", RequestKind::camera, kOther, false, false,
                         kDeny},
        // What the user answered before is given all the same.
        CircumstanceCase{"granted_before", RequestKind::notifications, kSite, false, false, kAllow},
        CircumstanceCase{"refused_before", RequestKind::geolocation, kSite, false, false, kDeny},
        CircumstanceCase{"device_list_after_the_camera", RequestKind::device_info, kSite, false,
                         false, kAllow},
        // Closed on this page: not asked again until it goes, click or not.
        CircumstanceCase{"closed_then_clicked_again", RequestKind::notifications, kOther, true,
                         true, kDeny},
        CircumstanceCase{"closed_camera_refuses_camera_with_microphone",
                         RequestKind::camera_and_microphone, kOther, true, true, kDeny},
        CircumstanceCase{"another_question_still_asked", RequestKind::geolocation, kOther, true,
                         true, ask({Feature::geolocation})},
        CircumstanceCase{"closed_on_another_site_s_page", RequestKind::notifications,
                         "https://third.example", true, true, ask({Feature::notifications})}),
    [](const auto& info) { return std::string(info.param.name); });

// settled_answer returns true only when every feature is granted, false as soon as any one is
// refused in the kept or the dismissed answers, and no value otherwise.
TEST(SettledAnswer, RefusalsOfAnyFeatureAndGrantsOfAllSettleAQuestion) {
  const PermissionAnswers kept = remembered();
  PermissionAnswers dismissed;
  dismissed.remember(kOther, Feature::notifications, Answer::denied);
  // For kSite, the camera is granted but the microphone is unanswered, so that pair stays open;
  // pairing the camera with geolocation, which kSite refused, settles the pair as false. An empty
  // list is not taken as all granted.
  const struct {
    const char* origin;
    std::vector<Feature> features;
    std::optional<bool> expected;
  } cases[] = {
      {kSite, {Feature::notifications}, true},
      {kSite, {Feature::geolocation}, false},
      {kSite, {Feature::camera, Feature::microphone}, std::nullopt},
      {kSite, {Feature::camera, Feature::geolocation}, false},
      {kOther, {Feature::notifications}, false},
      {kOther, {Feature::microphone}, true},
      {kOther, {Feature::automatic_downloads}, std::nullopt},
      {kSite, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The failure message names the first feature, and for an empty list it reads camera instead,
    // so features[0] is never read on an empty vector.
    EXPECT_EQ(settled_answer(c.origin, c.features, kept, dismissed), c.expected)
        << c.origin << " " << feature_name(c.features.empty() ? Feature::camera : c.features[0]);
  }
}

// A Permissions API name and origin with the state expected, or no value when the rules do not
// answer that name.
struct QueryCase {
  const char* name;
  const char* permission;
  const char* origin;
  std::optional<PermissionState> expected;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

class QueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, AnswersInStepWithTheRequests) {
  const auto& c = GetParam();
  // Only the kept answers are passed, so dismissals and gestures play no part in a query.
  EXPECT_EQ(query_permission(c.permission, c.origin, remembered()), c.expected);
}

// Names must match exactly in lower case, and a name the rules do not answer, such as
// clipboard-read, gives no value. An origin that is not a web origin reports denied, as
// decide_permission refuses it, and an unanswered feature reports prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryTest,
    ::testing::Values(QueryCase{"granted", "notifications", kSite, PermissionState::granted},
                      QueryCase{"denied", "geolocation", kSite, PermissionState::denied},
                      QueryCase{"unanswered", "microphone", kSite, PermissionState::prompt},
                      QueryCase{"another_origin", "notifications", kOther, PermissionState::prompt},
                      QueryCase{"the_programs_own_page", "camera", "quorvane://localhost",
                                PermissionState::denied},
                      QueryCase{"left_to_the_engine", "clipboard-read", kSite, std::nullopt},
                      QueryCase{"upper_case_name", "Notifications", kSite, std::nullopt},
                      // Not a name of the Permissions API, though the file keeps it.
                      QueryCase{"downloads", "automatic-downloads", kSite, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The origin is named as given, port included, for every feature except automatic downloads, whose
// text says only "This site".
TEST(PromptText, NamesTheOriginAndWhatItWants) {
  const struct {
    std::vector<Feature> features;
    const char* text;
  } cases[] = {
      {{Feature::notifications}, "https://organizer.example wants to show notifications"},
      {{Feature::geolocation}, "https://organizer.example wants to know your location"},
      {{Feature::camera}, "https://organizer.example wants to use your camera"},
      {{Feature::microphone}, "https://organizer.example wants to use your microphone"},
      {{Feature::camera, Feature::microphone},
       "https://organizer.example wants to use your camera and microphone"},
      {{Feature::automatic_downloads}, "This site wants to download several files"},
  };
  for (const auto& c : cases) EXPECT_EQ(prompt_text(kSite, c.features), c.text);
  EXPECT_EQ(prompt_text("http://127.0.0.1:8080", {Feature::notifications}),
            "http://127.0.0.1:8080 wants to show notifications");
}

}  // namespace
}  // namespace quorvane::host
