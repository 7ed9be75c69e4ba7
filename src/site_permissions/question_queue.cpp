/*
 * Keeps a FIFO of permission questions, each holding every Reply given for its Topic. ask merges
 * repeats into the open question. answer_first, settle and refuse_all each remove questions from
 * the deque before calling their replies, so a reply that asks again sees a queue that is already
 * consistent.
 */
#include "site_permissions/question_queue.hpp"

#include <utility>

namespace quorvane::host {

bool QuestionQueue::ask(const Topic& topic, Reply reply) {
  for (auto& question : questions_) {
    if (question.topic == topic) {
      question.replies.push_back(std::move(reply));
      return false;
    }
  }
  questions_.push_back({topic, {}});
  questions_.back().replies.push_back(std::move(reply));
  // True only when the push left exactly one question. Asking into an empty queue gives true; a
  // new topic queued behind the shown one gives false.
  return questions_.size() == 1;
}

const Topic* QuestionQueue::first() const {
  return questions_.empty() ? nullptr : &questions_.front().topic;
}

void QuestionQueue::reply_all(Question& question, bool allowed) {
  for (auto& reply : question.replies) {
    if (reply) reply(allowed);
  }
}

void QuestionQueue::answer_first(bool allowed) {
  if (questions_.empty()) return;
  // Out of the queue before anyone is told: a reply may ask again.
  Question question = std::move(questions_.front());
  questions_.pop_front();
  reply_all(question, allowed);
}

void QuestionQueue::settle(const std::function<std::optional<bool>(const Topic&)>& decide) {
  std::deque<Question> still_open;
  std::vector<std::pair<Question, bool>> settled;
  for (auto& question : questions_) {
    if (const auto verdict = decide(question.topic)) {
      settled.emplace_back(std::move(question), *verdict);
    } else {
      still_open.push_back(std::move(question));
    }
  }
  questions_ = std::move(still_open);
  for (auto& [question, allowed] : settled) reply_all(question, allowed);
}

void QuestionQueue::refuse_all() {
  auto open = std::exchange(questions_, {});
  for (auto& question : open) reply_all(question, false);
}

}  // namespace quorvane::host
