#pragma once
// A view's handler that shows a dialog in front of the view's window, with
// the window as its data. The window is held weakly: it holds the view, and
// a strong reference from the view's handler would keep it alive as long as
// the view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk/gref.hpp"

namespace quorvane::host {

// Connects `handler` to `signal` of `view`, its data a weak reference to
// `window` that goes with the handler.
void connect_with_window(WebKitWebView* view, const char* signal, GCallback handler,
                         GtkWindow* window);

// The window of that data: a reference of its own, or none once it is gone.
GRef<GtkWindow> window_of(gpointer window_ref);

}  // namespace quorvane::host
