/*
 * Defines follow_desktop_color_scheme with an empty body, so calling it does nothing.
 */
#include "host/gtk/desktop_theme.hpp"

namespace quorvane::host {

void follow_desktop_color_scheme() {}

}  // namespace quorvane::host
