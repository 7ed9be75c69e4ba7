#pragma once
// Large replies take another road than the bridge response: the engine reads a
// custom-scheme response in small pieces through the main loop, which is slow
// for hundreds of MiB. The bridge answers such a request with a ticket instead,
// and the page that asked claims the reply with it through a script message,
// slice by slice (src/host/reply_slices.hpp): the engine makes and sends each
// slice on the main thread, so a slice is the longest the window waits. A
// ticket is unguessable, is given only to the page that made the permitted
// request, hands each byte out once, and only to the webview that asked;
// tickets die when that webview navigates.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/reply_slices.hpp"
#include "gtk/gref.hpp"

namespace quorvane::host {

inline constexpr size_t kLargeReplyBytes = 256 * 1024;
inline constexpr const char* kReplyMessageHandler = "quorvane_reply";
// A claim's limit for what is left of a reply at once.
inline constexpr size_t kWholeReply = SIZE_MAX;
// The most that replies waiting for one view may hold. A page that never
// claims its replies (its own fetch to the bridge) would otherwise keep each
// of them until it navigates; the page script claims each at once, in turn.
inline constexpr size_t kParkedBytesPerView = size_t{1} << 30;

class ReplyDesk {
 public:
  struct Slice {
    GPtr<GBytes> text;  // a view into the parked reply, not a copy
    bool last;
  };

  ReplyDesk() : ReplyDesk(kParkedBytesPerView) {}
  explicit ReplyDesk(size_t limit) : limit_(limit) {}

  // Main thread only.
  // Whether a reply of `size` bytes may wait for `view`: always when nothing
  // else waits for it, however large, and otherwise while what waits stays
  // within the limit. A reply waits until its last slice is claimed.
  bool has_room(WebKitWebView* view, size_t size) const;
  // `reply` is the body the page will claim: JSON text, or a string value as
  // the text itself (the bridge's 202 reply says which).
  std::string park(WebKitWebView* view, std::string reply);
  // The next slice of the reply under `ticket`, at most `limit` bytes of
  // whole characters; nothing for a ticket that is unknown, another view's,
  // or claimed to its end. The ticket goes with its last slice.
  std::optional<Slice> claim(WebKitWebView* view, std::string_view ticket, size_t limit);
  void drop_all(WebKitWebView* view);

 private:
  struct Parked {
    WebKitWebView* view;
    GPtr<GBytes> reply;
    SliceCursor cursor;
  };
  size_t limit_;
  std::map<std::string, Parked, std::less<>> parked_;
};

}  // namespace quorvane::host
