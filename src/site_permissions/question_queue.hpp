#pragma once
// The questions a page is waiting to have answered, in the order it asked
// them. The bar shows one at a time, the first; a question asked again while
// it waits (a page asking in a loop) joins the one open rather than queueing
// another, so it shows one bar and gets one answer.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "site_permissions/permission_answers.hpp"

namespace quorvane::host {

// What a question is about: the features of one origin, answered together
// (camera with microphone is one question).
struct Topic {
  std::string origin;
  std::vector<Feature> features;

  bool operator==(const Topic&) const = default;
};

// Told once whether the asking is allowed.
using Reply = std::function<void(bool allowed)>;

class QuestionQueue {
 public:
  // Adds `reply` to the open question on `topic`, or opens one after the
  // others. True when the question is new and first: the one to show now.
  bool ask(const Topic& topic, Reply reply);

  // The question to show; none when nothing waits.
  const Topic* first() const;

  // Replies `allowed` to everyone waiting on the first question, which goes.
  void answer_first(bool allowed);

  // Replies to every open question that `decide` settles now (a refusal
  // that covers it, given to another question), which then goes; `decide`
  // gives nothing for those still to ask.
  void settle(const std::function<std::optional<bool>(const Topic&)>& decide);

  // Refuses everything open (the page went).
  void refuse_all();

  bool empty() const { return questions_.empty(); }

 private:
  struct Question {
    Topic topic;
    std::vector<Reply> replies;
  };
  static void reply_all(Question& question, bool allowed);

  std::deque<Question> questions_;  // the first is the one shown
};

}  // namespace quorvane::host
