#pragma once
// A connection of the caller's own to the session bus, made without holding
// up the main loop: when the environment names no bus, finding its address
// may start one (autolaunch), so the address is looked up on a worker
// thread, and the connection is then made asynchronously.
//
// A connection of one's own, rather than GLib's shared one, can be closed
// to take everything its owner put on the bus away at once, and the bus
// going away does not end the program.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/gref.hpp"

namespace quorvane::host {

// Runs once on the main thread: with the connection, or with null and why
// there is none.
using SessionBusOpened = std::function<void(GRef<GDBusConnection> bus, const std::string& why)>;

// A new connection, for a client that must be able to close it (the tray:
// closing an icon's connection takes everything the icon put on the bus
// away at once). Main thread only.
void open_session_bus(SessionBusOpened opened);

// The program's one connection for its other clients (the accessibility
// check, the desktop portal's colour scheme, notices, the notification
// server, the file manager): opened when first asked for, and again when
// asked for after the bus went away, which stderr is told once. A client
// that stays on the bus (the colour scheme) watches the connection's
// "closed" signal and asks again. `use` runs with it, or with null and why
// there is none. GLib's shared connection is never used: it ends the
// process when the bus goes. Main thread only; before the main loop runs
// too, for a caller that iterates the default context itself.
void with_session_bus(SessionBusOpened use);

}  // namespace quorvane::host
