#pragma once
// The window's own keys, taken before the page sees them, as a browser's are:
// reload (F5, Ctrl+R), reload from the server (Shift+F5, Ctrl+F5,
// Ctrl+Shift+R), back and forward (Alt+Left, Alt+Right, the keyboard's and
// the mouse's back and forward keys), find (Ctrl+F), close (Ctrl+W, and
// Ctrl+Q: the program has one window), which is the close button's, so the
// page may still keep unsaved work, and full screen (F11, which also leaves
// it). Zoom keys are not among them, nor Escape: it is the page's, and it
// leaves only the full screen a page asked for (a video's), as in browsers.

#include "menus/accelerator.hpp"

namespace quorvane::host {

enum class WindowKey { none, reload, reload_from_server, back, forward, find, close, fullscreen };

// The window key that `keyval` (an X keysym, letters in lower case) is with
// `modifiers` (Accelerator::Modifier bits) held; none when it is the page's.
WindowKey window_key(unsigned keyval, unsigned modifiers);

}  // namespace quorvane::host
