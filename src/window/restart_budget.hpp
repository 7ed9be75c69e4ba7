#pragma once
// How often a crashed page is brought back by itself: a few times a minute.
// A page that takes its web process down every time it loads (a hostile
// redirect, a bug in the engine) would otherwise restart it forever.

#include <chrono>
#include <cstddef>
#include <deque>

namespace quorvane::host {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(size_t restarts, Clock::duration window) : restarts_(restarts), window_(window) {}

  // Whether a restart may happen at `now`; counts it when it may.
  bool try_spend(Clock::time_point now);
  // The user asked for the page again: the count starts over.
  void reset() { spent_.clear(); }

 private:
  size_t restarts_;
  Clock::duration window_;
  std::deque<Clock::time_point> spent_;
};

}  // namespace quorvane::host
