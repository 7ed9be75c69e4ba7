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
//
// Presses are counted as the window gets them, the page's commit as the
// engine reports it, and the two do not wait for each other: a press can
// reach the new page in the engine before its commit is reported here
// (seen on a busy machine, a key pressed just as the page showed). The
// engine's word that the new page acts on a user gesture (note_gesture)
// then gives it that last press back.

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

  // The engine says the page shown navigates, or opens a window, during a
  // user gesture. When no press is counted for it, the gesture is the last
  // press before its commit was reported, unless the page before had
  // already acted on that one; and only while it is recent. What the page
  // asked for before this came by itself, before that press.
  void note_gesture(Instant now) {
    if (presses_ == committed_at_ && last_press_claimable_ && now >= last_press_ &&
        now - last_press_ <= kLifetime) {
      committed_at_ = spent_ = downloaded_at_ = presses_ - 1;
      for (Request& request : requests_) request.presses = committed_at_;
    }
    acted_on_ = presses_;
  }

  // Whether a press is there that no window was opened with yet.
  bool unspent() const { return spent_ != presses_; }
  // A window was opened with it.
  void spend() {
    spent_ = presses_;
    acted_on_ = presses_;
  }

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
    acted_on_ = std::max(acted_on_, asked_after);
    return true;
  }

  // Another page commits: what the user did was for the one before.
  void page_changed() {
    last_press_claimable_ = presses_ != 0 && acted_on_ != presses_;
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
  std::uint64_t acted_on_ = 0;       // presses the page was last seen to act on
  // Whether the last press before the commit may be the new page's.
  bool last_press_claimable_ = false;
  Instant last_press_{};
  std::deque<Request> requests_;  // oldest first
};

}  // namespace quorvane::host
