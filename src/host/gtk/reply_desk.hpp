#pragma once
// Large replies take another road than the bridge response: the engine reads a
// custom-scheme response in small pieces through the main loop, which is slow
// for hundreds of MiB. The bridge answers such a request with a ticket instead,
// and the page that asked claims the reply with it through a script message,
// which carries the whole text at once. A ticket is unguessable, is given only
// to the page that made the permitted request, works once, and only from the
// webview that asked; tickets die when that webview navigates.

#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

namespace quorvane::host {

inline constexpr size_t kLargeReplyBytes = 256 * 1024;
inline constexpr const char* kReplyMessageHandler = "quorvane_reply";

class ReplyDesk {
 public:
  // Main thread only.
  // `reply` is the body the page will claim: JSON text, or a string value as
  // the text itself (the bridge's 202 reply says which).
  std::string park(WebKitWebView* view, std::string reply);
  std::optional<std::string> claim(WebKitWebView* view, const std::string& ticket);
  void drop_all(WebKitWebView* view);

 private:
  struct Parked {
    WebKitWebView* view;
    std::string reply;
  };
  std::map<std::string, Parked, std::less<>> parked_;
};

}  // namespace quorvane::host
