#pragma once
// Find in page: Ctrl+F opens a bar above the page; Enter and Shift+Enter go
// to the next and previous match, Escape closes it and gives the page the
// keyboard back.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// The bar, hidden until opened; it lives as long as its widget.
GtkWidget* make_find_bar(WebKitWebView* view);

// Shows the bar with its text selected, ready for a new word.
void open_find_bar(GtkWidget* bar);

}  // namespace quorvane::host
