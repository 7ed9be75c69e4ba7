#pragma once
// The windows that pages open with window.open (see host/popup_rules.hpp for
// which): a small window of its own beside the program's window, on a view
// related to its opener's, so that the two share a web process, cookies and
// storage, and opener and postMessage work both ways. window.close() from
// the popup closes it; so does closing the program's window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quorvane::host {

// Lets `view` open popups, which belong to `owner` (the program's window):
// they stay in front of it and close with it, and popups opened from a popup
// belong to it too. They never count as the program's windows: closing the
// last of those ends the program whatever popups are open. One press on the
// view (a click or a key) opens one popup at most, and only a few are open
// at once (popup_rules.hpp); window.open gets null otherwise. Their error
// pages name the program as `product`.
void allow_popups(WebKitWebView* view, GtkWindow* owner, std::string product);

// The window label of the popup showing `view` ("popup-<n>"); "" when the
// view is no popup's.
std::string popup_label(WebKitWebView* view);

}  // namespace quorvane::host
