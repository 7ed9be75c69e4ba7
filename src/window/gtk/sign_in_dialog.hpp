#pragma once
// A server's request for a user name and password (HTTP authentication), in
// a dialog of ours. The engine's own showed the server's realm text whole,
// and that text is the server's to choose: ours shows it bounded, under the
// name of the site that asks. The dialog is not modal, so a close of the
// window still ends the program; the password is kept for this session only.
// Certificate requests stay the engine's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view; the dialog stands in front of `window`.
void guard_sign_in(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
