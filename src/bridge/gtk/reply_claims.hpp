#pragma once
// The script-message handler through which a page claims a reply parked at
// the reply desk (reply_desk.hpp), whole or slice by slice, for the view
// that asked.

#include <webkit2/webkit2.h>

#include "bridge/gtk/reply_desk.hpp"
#include "gtk/gref.hpp"

namespace quorvane::host {

class ReplyClaims {
 public:
  // Answers claims that reach `view`'s content manager, with `desk`'s
  // replies for `view`, until this object goes.
  ReplyClaims(ReplyDesk& desk, WebKitWebView* view);
  ~ReplyClaims();
  ReplyClaims(const ReplyClaims&) = delete;
  ReplyClaims& operator=(const ReplyClaims&) = delete;

  // The reply-claim handler exists only while one of the host's own pages is
  // shown: page script of any other page (the remote application, its frames)
  // finds no such handler at all, not merely one that refuses its tickets.
  void offer(bool offer);

 private:
  static gboolean on_claimed(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self) noexcept;

  ReplyDesk& desk_;
  WebKitWebView* view_;
  GRef<WebKitUserContentManager> manager_;  // the view's
  bool offered_ = false;
};

}  // namespace quorvane::host
