#pragma once
// What the user's own presses on a view let its page do: the program's
// notion of the engine's user gesture. The engine tells its embedder about
// gestures for navigations only, and reports "made during a user gesture"
// for everything one click handler does; browsers let one click or key do
// one thing of each kind. A key or button press that reaches the page
// counts:
//
// - it opens at most one window: one click calling window.open two hundred
//   times gets one;
// - a request made within a few seconds of one is the user's doing (HTML's
//   transient activation, which browsers keep 5 s);
// - it lets the page start one download, however long that takes to
//   arrive (browsers' "one download per user interaction").
//
// A new page starts with none of them. Times are of a monotonic clock.

#include <chrono>
#include <cstdint>
#include <utility>

namespace quorvane::host {

class UserActivation {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kLifetime{5};

  // A key or button press reached the page.
  void note_press(Instant now) {
    ++presses_;
    last_press_ = now;
    download_allowed_ = true;
  }

  // Whether a press is there that no window was opened with yet.
  bool unspent() const { return spent_ != presses_; }
  // A window was opened with it.
  void spend() { spent_ = presses_; }

  // Whether the page acts on the user's input now.
  bool active(Instant now) const {
    return unspent_since_commit() && now >= last_press_ && now - last_press_ <= kLifetime;
  }

  // Uses the last press's download; false when it is used already.
  bool take_download() { return std::exchange(download_allowed_, false); }

  // Another page commits: what the user did was for the one before.
  void page_changed() {
    spent_ = presses_;
    committed_at_ = presses_;
    download_allowed_ = false;
  }

 private:
  bool unspent_since_commit() const { return presses_ != committed_at_; }

  std::uint64_t presses_ = 0;
  std::uint64_t spent_ = 0;         // presses a window was opened with
  std::uint64_t committed_at_ = 0;  // presses before the page shown
  Instant last_press_{};
  bool download_allowed_ = false;
};

}  // namespace quorvane::host
