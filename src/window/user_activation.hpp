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
//   arrive (browsers' "one download per user interaction"), but not one
//   the page asked for before it: a download the page started by itself
//   that the server is slow to answer never takes the download of the
//   press that comes meanwhile. The engine's downloads say nothing of what
//   started them; their addresses, as the page's navigations asked for
//   them, tell.
//
// A new page starts with none of them. Times are of a monotonic clock.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::host {

class UserActivation {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kLifetime{5};
  // Navigations remembered for the downloads they may turn into; beyond
  // this many the oldest are forgotten, and a download of one counts as
  // asked for when it arrives, as one that came by no navigation does.
  static constexpr std::size_t kMostRequests = 64;

  // A key or button press reached the page.
  void note_press(Instant now) {
    ++presses_;
    last_press_ = now;
  }

  // The page, or one of its frames, navigates to `address` (before the
  // request goes).
  void note_request(std::string address) {
    if (requests_.size() >= kMostRequests) requests_.pop_front();
    requests_.push_back({std::move(address), presses_});
  }

  // The oldest navigation to `address` gets a page to show in its frame:
  // it is no download.
  void forget_request(std::string_view address) {
    const auto asked = find_request(address);
    if (asked != requests_.end()) requests_.erase(asked);
  }

  // Whether a press is there that no window was opened with yet.
  bool unspent() const { return spent_ != presses_; }
  // A window was opened with it.
  void spend() { spent_ = presses_; }

  // Whether the page acts on the user's input now.
  bool active(Instant now) const {
    return unspent_since_commit() && now >= last_press_ && now - last_press_ <= kLifetime;
  }

  // Uses the download of the last press before a download of `address`
  // was asked for; false when that is used already, or when there was
  // none.
  bool take_download(std::string_view address = {}) {
    std::uint64_t asked_after = presses_;
    // The oldest first: the downloads of one address come in the order
    // they were asked for.
    const auto asked = find_request(address);
    if (asked != requests_.end()) {
      asked_after = asked->presses;
      requests_.erase(asked);
    }
    if (asked_after <= downloaded_at_ || asked_after <= committed_at_) return false;
    downloaded_at_ = asked_after;
    return true;
  }

  // Another page commits: what the user did was for the one before.
  void page_changed() {
    spent_ = presses_;
    committed_at_ = presses_;
    downloaded_at_ = presses_;
    requests_.clear();
  }

 private:
  bool unspent_since_commit() const { return presses_ != committed_at_; }

  struct Request {
    std::string address;
    std::uint64_t presses;  // before it
  };

  std::deque<Request>::iterator find_request(std::string_view address) {
    return std::find_if(requests_.begin(), requests_.end(),
                        [&](const Request& r) { return r.address == address; });
  }

  std::uint64_t presses_ = 0;
  std::uint64_t spent_ = 0;          // presses a window was opened with
  std::uint64_t committed_at_ = 0;   // presses before the page shown
  std::uint64_t downloaded_at_ = 0;  // presses the last download was let through with
  Instant last_press_{};
  std::deque<Request> requests_;  // oldest first
};

}  // namespace quorvane::host
