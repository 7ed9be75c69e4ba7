#pragma once
// The engine's own context menu (a right click on the page), less what does
// nothing in this program. A link, an image, a frame or a medium opened "in
// a new window" would open none: links meant for a new window go to the link
// opener, which the remote application may not use, and a window of its own
// is only for a script's window.open during a click (popup_rules.hpp). An
// item that does nothing when chosen is left out rather than shown.

#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view.
void guard_context_menu(WebKitWebView* view);

// What the guard does to each menu before it shows: the items left out, and
// separators that no longer separate anything. False when nothing is left
// (then no menu shows).
bool trim_context_menu(WebKitContextMenu* menu);

}  // namespace quorvane::host
