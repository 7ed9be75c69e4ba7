/*
 * Tests QuestionQueue, which shows one permission question (a Topic: an origin and its features)
 * at a time and calls back every requester waiting on it. Each QueueCase is a script of Steps run
 * against one queue. After each step the test records whether ask opened a new question, which
 * callbacks fired with which answer, and which question is now first. Questions are resolved by an
 * answer, by settling against a rule, or by the page going. The last test shows that a callback
 * can queue a fresh question.
 */
#include "site_permissions/question_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::host {
namespace {

constexpr const char* kSite = "https://organizer.example";
constexpr const char* kOther = "https://other.example";

const Topic kNotify{kSite, {Feature::notifications}};
const Topic kWhere{kSite, {Feature::geolocation}};
// Two features in one topic; the camera_with_microphone case shows this is a separate question
// from the camera alone, so the two are not merged.
const Topic kFilm{kSite, {Feature::camera, Feature::microphone}};
const Topic kCamera{kSite, {Feature::camera}};
// Same feature as kNotify but on another origin, which shown prints with "@other".
const Topic kElsewhere{kOther, {Feature::notifications}};

// One step of a page's questions: a request (`who` waits on `topic`), an
// answer to the question shown, settling by a refusal of `refused`, or the
// page going.
struct Step {
  // Each step uses only the fields its kind needs, and the rest keep their empty defaults.
  enum Kind { ask, answer, settle, page_gone } kind;
  Topic topic{};
  std::string who{};
  bool allowed = false;
  std::vector<Feature> refused{};
};

// These helpers build each kind of step by aggregate initialisation and leave unused members at
// their defaults.
Step ask(const Topic& topic, std::string who) { return {Step::ask, topic, std::move(who)}; }
Step answer(bool allowed) { return {Step::answer, {}, {}, allowed}; }
Step settle_refusing(std::vector<Feature> refused) {
  return {Step::settle, {}, {}, false, std::move(refused)};
}
Step page_gone() { return {Step::page_gone}; }

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
  // What each step made of the queue: "+" a new question to show, "=" one
  // already open or queued behind; then the replies, "who:yes" or "who:no",
  // and the question shown after the step ("|" and its first feature) or
  // "|-".
  std::vector<std::string> after;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.name; }

// Prints only the first feature of the first question, so kFilm shows as camera just as kCamera
// does.
std::string shown(const QuestionQueue& queue) {
  const Topic* first = queue.first();
  if (!first) return "|-";
  return "|" + std::string(feature_name(first->features.front())) +
         (first->origin == kOther ? "@other" : "");
}

class QueueTest : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueTest, AsksOneQuestionAtATimeAndRepliesToAllWhoWait) {
  const auto& c = GetParam();
  QuestionQueue queue;
  std::string replies;
  std::vector<std::string> after;
  for (const Step& step : c.steps) {
    // Replies are cleared at each step, so each entry records only what that step caused.
    replies.clear();
    std::string made;
    switch (step.kind) {
      case Step::ask:
        // ask returns true when it opened a new question and false when the requester joined one
        // already open or queued.
        made = queue.ask(step.topic,
                         [&replies, who = step.who](bool allowed) {
                           replies += " " + who + (allowed ? ":yes" : ":no");
                         })
                   ? "+"
                   : "=";
        break;
      case Step::answer:
        queue.answer_first(step.allowed);
        break;
      case Step::settle:
        // The rule refuses any queued topic that shares a feature with the refused list and leaves
        // the rest open by returning nullopt. In the refusal case, kFilm includes camera and is
        // refused with b:no, and the notifications question becomes the one shown.
        queue.settle([&step](const Topic& topic) -> std::optional<bool> {
          for (Feature feature : topic.features) {
            for (Feature refused : step.refused) {
              if (feature == refused) return false;
            }
          }
          return std::nullopt;
        });
        break;
      case Step::page_gone:
        queue.refuse_all();
        break;
    }
    // For example " a:no b:no|-" means nothing was asked, two callbacks heard no, and the queue is
    // empty.
    after.push_back(made + replies + shown(queue));
  }
  EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueTest,
    ::testing::Values(QueueCase{"one_question_one_answer",
                                {ask(kNotify, "a"), answer(true)},
                                {"+|notifications", " a:yes|-"}},
                      QueueCase{"the_same_question_again_joins_the_open_one",
                                {ask(kNotify, "a"), ask(kNotify, "b"), answer(false)},
                                {"+|notifications", "=|notifications", " a:no b:no|-"}},
                      QueueCase{"questions_wait_their_turn_in_order",
                                {ask(kNotify, "a"), ask(kWhere, "b"), ask(kElsewhere, "c"),
                                 answer(true), answer(false), answer(true)},
                                {"+|notifications", "=|notifications", "=|notifications",
                                 " a:yes|geolocation", " b:no|notifications@other", " c:yes|-"}},
                      QueueCase{"a_question_behind_joins_its_own",
                                {ask(kNotify, "a"), ask(kWhere, "b"), ask(kWhere, "c"),
                                 answer(true), answer(true)},
                                {"+|notifications", "=|notifications", "=|notifications",
                                 " a:yes|geolocation", " b:yes c:yes|-"}},
                      QueueCase{"camera_with_microphone_is_not_the_camera_alone",
                                {ask(kFilm, "a"), ask(kCamera, "b"), answer(false)},
                                {"+|camera", "=|camera", " a:no|camera"}},
                      QueueCase{"a_refusal_settles_what_it_covers",
                                {ask(kCamera, "a"), ask(kFilm, "b"), ask(kNotify, "c"),
                                 answer(false), settle_refusing({Feature::camera})},
                                {"+|camera", "=|camera", "=|camera", " a:no|camera",
                                 " b:no|notifications"}},
                      QueueCase{"the_page_going_refuses_everything_open",
                                {ask(kNotify, "a"), ask(kNotify, "b"), ask(kWhere, "c"),
                                 page_gone(), ask(kWhere, "d")},
                                {"+|notifications", "=|notifications", "=|notifications",
                                 " a:no b:no c:no|-", "+|geolocation"}},
                      QueueCase{"an_answer_with_nothing_open_does_nothing",
                                {answer(true), settle_refusing({Feature::camera}), page_gone()},
                                {"|-", "|-", "|-"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuestionQueue, AReplyMayAskAgainAndQueuesANewQuestion) {
  QuestionQueue queue;
  bool asked_again = false;
  // The callback asks the same topic again while it runs. asked_again being true means the
  // answered question had left the queue before its callbacks ran, so this ask opened a new
  // question.
  queue.ask(kNotify, [&](bool) { asked_again = queue.ask(kNotify, [](bool) {}); });
  queue.answer_first(false);
  EXPECT_TRUE(asked_again) << "the answered question was out of the queue before its replies";
  // The question asked from inside the callback is now the one shown.
  ASSERT_NE(queue.first(), nullptr);
}

}  // namespace
}  // namespace quorvane::host
