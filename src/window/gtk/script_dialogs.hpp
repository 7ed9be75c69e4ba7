#pragma once
// A page's alert(), confirm() and prompt(), in a dialog of ours. The
// engine's own dialog laid the page's whole message out: 16 Mi characters
// kept the program busy for most of a minute. Ours shows the message
// bounded (as browsers do, 32 rows of 132 characters at most) and the
// prompt's proposed answer bounded, under the name of the site that asks.
// The dialog is not modal: closing the window always works, and answers the
// page's dialog as Escape does (alert closed, confirm false, prompt null).
// The page's "leave this page?" question is the close guard's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view; the dialogs stand in front of `window`.
void guard_script_dialogs(GtkWindow* window, WebKitWebView* view);

// Answers the dialog the page shows now, if any, as Escape would.
void dismiss_script_dialog(WebKitWebView* view);

}  // namespace quorvane::host
