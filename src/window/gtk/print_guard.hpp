#pragma once
// The page's window.print(). The engine's own print dialog is modal and runs
// a main loop of its own until it closes: its grab makes GTK drop the
// window's close request, and gtk_main_quit cannot return through that loop,
// so a page could keep the program alive for as long as the dialog stays.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// Answers the view's print requests with a print dialog that belongs to
// `window` (transient for it, destroyed with it) and runs in the program's
// own main loop. One dialog at a time: a request while one is open does
// nothing. The guard lives as long as the view.
void guard_printing(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
