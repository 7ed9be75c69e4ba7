#pragma once
// The window keeps its size, whether it was maximized and (on X11, where the
// display server tells a program where its window is) its position from one
// run to the next, in the data folder (window_state.hpp). Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "window/window_state.hpp"

namespace quorvane::host {

// Before the window is shown: gives it the state saved at `path` (fitted to
// the monitors there are now), or `defaults` at a first start, follows what
// the user does with it from then on, and saves it when the window goes.
// A file that cannot be read is said on standard error and ignored.
void remember_window_state(GtkWindow* window, std::string path, WindowSize defaults,
                           WindowSize minimum);

// Saves the state now, for a run that ends without the window closing (a
// signal); nothing for a window that remembers nothing.
void save_window_state_now(GtkWindow* window);

}  // namespace quorvane::host
