#pragma once
// A bar across the top of the page (the notice that nothing new can be
// saved, a site's permission question), as browsers show one: in the
// vertical box that holds the view, just above it, so that the page gives
// up the bar's height and gets it back when the bar goes. Each is a
// GtkInfoBar of one message type with a close button, its text wrapping and
// aligned to the start; whoever makes one adds the rest (buttons, a hint)
// and its handlers before showing it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// The vertical box that holds `view`; nullptr when something else does.
GtkBox* bar_slot_of(WebKitWebView* view);

struct PageBar {
  GtkWidget* bar;   // not yet in a container
  GtkWidget* text;  // the label, first in the bar's content area
};

PageBar new_page_bar(GtkMessageType type, const char* text);

// Puts `bar` in `slot` just above `view`, and shows it.
void show_above_view(GtkBox* slot, WebKitWebView* view, GtkWidget* bar);

}  // namespace quorvane::host
