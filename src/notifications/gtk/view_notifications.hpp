#pragma once
// Sends the notifications a view's pages show to the desktop
// (page_notifications.hpp), never the engine's own way; a click on one
// presents `window`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

void show_notifications_on_desktop(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
