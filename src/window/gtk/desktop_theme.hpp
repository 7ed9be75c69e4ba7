#pragma once

namespace quorvane::host {

// Follows the desktop's colour scheme (light or dark) from the desktop portal,
// live. Called once on the main thread after GTK is initialised; never blocks.
void follow_desktop_color_scheme();

}  // namespace quorvane::host
