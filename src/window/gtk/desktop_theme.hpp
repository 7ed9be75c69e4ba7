#pragma once

#include <functional>

namespace quorvane::host {

// Follows the desktop's colour scheme (light or dark) from the desktop
// portal, live, for the whole run, on the program's session-bus connection
// and on the next one after the bus went away and came back. Called once on
// the main thread after GTK is initialised; never blocks.
//
// `window_may_start` runs once on the main thread when the first window can
// open in the desktop's scheme: the portal's first answer is applied, or
// there is none to wait for (no session bus, no portal), or two seconds
// have passed; an answer later than that still applies.
void follow_desktop_color_scheme(std::function<void()> window_may_start);

}  // namespace quorvane::host
