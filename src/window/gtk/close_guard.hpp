#pragma once
// Closing the window as browsers close a tab: the page gets its beforeunload
// chance first, and asks "Leave …?" with Stay and Leave when it has unsaved
// work. A page that does not answer (a hung or dead web process) does not
// keep the window open.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// The guard lives as long as the window.
void guard_closing(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
