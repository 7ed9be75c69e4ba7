#pragma once
// A bar across the top of the page (the notice that nothing new can be
// saved, a site's permission question), as browsers show one: in the
// vertical box that holds the view, just above it, so that the page gives
// up the bar's height and gets it back when the bar goes.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// The vertical box that holds `view`; nullptr when something else does.
GtkBox* bar_slot_of(WebKitWebView* view);

// Puts `bar` in `slot` just above `view`, and shows it.
void show_above_view(GtkBox* slot, WebKitWebView* view, GtkWidget* bar);

}  // namespace quorvane::host
