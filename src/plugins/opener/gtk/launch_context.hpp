#pragma once
// What a program started on the user's behalf needs to take the focus: the
// desktop lets a window come forward only with a token that stands for the
// user's own click (on Wayland an xdg-activation token, on X11 a
// startup-notification id carrying the click's time). Either the click was
// on something of the desktop's (a notification, whose server sent a token
// for it), and that token is handed on; or it was in our window, and the
// display makes one from the user's last input there. Main thread only.

#include <gio/gio.h>

#include <string>

#include "gtk/gref.hpp"

namespace quorvane::host::opener {

// The context to launch a program with: one that gives it `activation_token`,
// or without one (empty), the display's own.
GRef<GAppLaunchContext> launch_context(const std::string& activation_token);

// The startup id to send a program asked over D-Bus to show something
// (org.freedesktop.FileManager1's ShowItems): `activation_token`, or one made
// by the display for `program` (which may be null: none, then). Empty when
// the display makes none (a Wayland compositor without xdg-activation).
std::string startup_id_for(GAppInfo* program, const std::string& activation_token);

}  // namespace quorvane::host::opener
