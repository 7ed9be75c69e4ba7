#pragma once
// Closing the window as browsers close a tab: the page gets its beforeunload
// chance first, and asks "Leave …?" with Stay and Leave when it has unsaved
// work. A page that does not answer (a hung or dead web process) does not
// keep the window open.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quorvane::host {

// The guard lives as long as the window; `product` names the program in the
// question asked when the window itself closes.
void guard_closing(GtkWindow* window, WebKitWebView* view, const std::string& product);

}  // namespace quorvane::host
