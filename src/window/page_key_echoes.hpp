#pragma once
// The engine hands a key press to the page first and, when the page does not
// take it, gives the same event back to the window, for what the key does
// outside the page. A busy page answers late: by then Ctrl+F, typed right
// after the key, may have put the focus in the find bar, and the echo would
// be typed there (or press a button of the permission bar). A press sent to
// the page is remembered; its echo, arriving where the focus went since, is
// dropped: it was the page's key.

#include <array>
#include <cstddef>

namespace quorvane::host {

// One key press as the display server stamped it: its time (milliseconds)
// and key code. An echo carries the stamp of the press it repeats; no two
// presses share one.
struct KeyStamp {
  unsigned time = 0;
  unsigned keycode = 0;
  bool operator==(const KeyStamp&) const = default;
};

class PageKeyEchoes {
 public:
  // A press that goes to the page. Presses without a time (made up by the
  // toolkit) are not remembered: nothing would tell them apart.
  void sent_to_page(KeyStamp press);
  // Whether `press`, arriving while the page does not have the focus, is the
  // echo of one sent to it; an echo is taken once.
  bool take_echo(KeyStamp press);

 private:
  // The page answers every press in order, so only the last few can still
  // come back.
  static constexpr std::size_t kRemembered = 16;
  std::array<KeyStamp, kRemembered> sent_{};
  std::size_t next_ = 0;
};

}  // namespace quorvane::host
