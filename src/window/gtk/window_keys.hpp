#pragma once
// The window's own keys, taken before the page sees them, as a browser's are:
// reload (F5, Ctrl+R), reload from the server (Shift+F5, Ctrl+F5,
// Ctrl+Shift+R), back and forward (Alt+Left, Alt+Right, the mouse's back and
// forward buttons), find (Ctrl+F) and close (Ctrl+W, and Ctrl+Q: the program
// has one window), which is the close button's, so the page may still keep
// unsaved work. Zoom keys are not among them.

#include <gtk/gtk.h>

namespace quorvane::host {

enum class WindowKey { none, reload, reload_from_server, back, forward, find, close };

WindowKey window_key(const GdkEventKey& event);
WindowKey window_button(const GdkEventButton& event);

}  // namespace quorvane::host
