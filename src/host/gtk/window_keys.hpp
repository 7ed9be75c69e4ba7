#pragma once
// The window's own keys, taken before the page sees them, as a browser's are:
// reload (F5, Ctrl+R), reload from the server (Shift+F5, Ctrl+F5,
// Ctrl+Shift+R), back and forward (Alt+Left, Alt+Right, the mouse's back and
// forward buttons) and find (Ctrl+F). Zoom keys are not among them.

#include <gtk/gtk.h>

namespace quorvane::host {

enum class WindowKey { none, reload, reload_from_server, back, forward, find };

WindowKey window_key(const GdkEventKey& event);
WindowKey window_button(const GdkEventButton& event);

}  // namespace quorvane::host
