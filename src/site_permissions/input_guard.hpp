#pragma once
// When a question's buttons take input. A press that comes as the bar
// appears was meant for something else (the page the user was typing in, a
// button that was where Allow now is), so, as browsers' prompts do, the
// buttons ignore input for a moment after the question appears and after
// the window comes back to the front. Times are of a monotonic clock.

#include <chrono>

namespace quorvane::host {

class InputGuard {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // Firefox and Chrome wait half a second.
  static constexpr std::chrono::milliseconds kDelay{500};

  // A question appeared; the window came to the front.
  void shown(Instant now) { since_ = now; }
  void window_activated(Instant now) { since_ = now; }

  bool accepts(Instant now) const { return now - since_ >= kDelay; }

 private:
  Instant since_{};
};

}  // namespace quorvane::host
