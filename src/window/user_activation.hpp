#pragma once
// One user action, spent once. The engine reports "made during a user
// gesture" for everything a click handler does, so one click that calls
// window.open two hundred times would get two hundred windows. Browsers let
// one click (or key) open one window; so does this: each press on the view
// is one activation, and opening a window spends it.

#include <cstdint>

namespace quorvane::host {

class UserActivation {
 public:
  // A button or key press reached the view.
  void note_press() { ++presses_; }
  // Whether a press is there that no window was opened with yet.
  bool unspent() const { return spent_ != presses_; }
  // A window was opened with it.
  void spend() { spent_ = presses_; }

 private:
  std::uint64_t presses_ = 0;
  std::uint64_t spent_ = 0;
};

}  // namespace quorvane::host
