#pragma once
// Bringing a window forward for a click of the user's somewhere else on the
// desktop (one of our notifications). The desktop gives the window the focus
// only with the token that stands for that click, which the notification
// server sent: on Wayland an xdg-activation token, without which GNOME says
// the program "is ready" instead; on X11 a startup-notification id, whose
// time tells the window manager the click was the user's. Without a token,
// the window is presented as any window is. Main thread only.

#include <gtk/gtk.h>

#include <string>

namespace quorvane::host {

void bring_forward(GtkWindow* window, const std::string& activation_token);

}  // namespace quorvane::host
