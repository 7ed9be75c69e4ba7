#pragma once
// Every native widget a page fills with its own text or lists, made by us
// with that text bounded (page_text_bounds.hpp) rather than by the engine:
// alert, confirm and prompt, the tooltip, a <select>'s list, the file
// chooser of a file input and its filter, a server's password question.
// Whatever a page puts on the screen this way, the program stays responsive
// and a close of the window ends it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view; dialogs stand in front of `window`.
void bound_page_widgets(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
