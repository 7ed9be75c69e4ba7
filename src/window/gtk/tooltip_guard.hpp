#pragma once
// The tooltip of what the pointer is over (an element's title), bounded.
// The engine hands GTK the whole title, which lays it all out before the
// tooltip shows: a title of 16 Mi characters kept the program busy for most
// of a minute. The guard lets the engine fill the tooltip, then puts the
// bounded text in its place before anything is laid out.

#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view.
void guard_tooltips(WebKitWebView* view);

}  // namespace quorvane::host
