#pragma once
// A <select>'s list, shown by us rather than by the engine. The engine's own
// list measured every entry before it showed: 200,000 options kept the whole
// program busy for most of a minute. Ours is a popover over the page with a
// list that lays out only the rows in view, however long the page's list is,
// and a search field when the list is long; each entry's text is bounded.
// The keyboard works as in a menu: Up, Down, Page Up, Page Down, Enter,
// Escape (and typing, into the search field).

#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view.
void guard_option_menus(WebKitWebView* view);

}  // namespace quorvane::host
