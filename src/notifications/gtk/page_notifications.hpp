#pragma once
// The pages' notifications on the desktop, through the program's one
// notification client (desktop_notifier.hpp).
//
// The engine could send them itself, but it names the program by an id of
// its own making ("org.webkit.app-<hash>", since the program's name is no
// application id), so the desktop finds neither the launcher entry nor the
// icon, and a click on one only reaches the page. Here each goes with the
// program's name, launcher entry and icon, and its "default" action (a
// click) brings the window forward, with the server's activation token
// when it sends one, and then runs the page's onclick.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvane::host {

// Shows `notification` (title, body; a tag that is showing already is
// replaced). A click presents `window`, if it is still there; the page and
// the server closing it close it on the other side too. Without a
// notification server it is dropped.
void show_on_desktop(GtkWindow* window, WebKitNotification* notification);

}  // namespace quorvane::host
