#pragma once
// A page's <input type="file"> opens a file chooser of ours. The engine's
// own was modal, so the window's close did nothing while it was open, and it
// took the page's whole accept list as its filter: a list of a million types
// was matched against every file of the folder shown. Ours is not modal, and
// filters by the page's list only when it is one a person could mean (a few
// short types); otherwise it shows every file, and the page still checks
// what it gets.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// For the life of the view; the chooser stands in front of `window`.
void guard_file_choosers(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
