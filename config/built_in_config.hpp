#pragma once

#include <string_view>

#include "runtime/host_config.hpp"

namespace quorvane::config {

// The executable's and the package's name: it leads every line the program
// writes on standard error, and is its class name on the desktop (WM_CLASS,
// the Wayland app id) that the launcher entry matches.
inline constexpr std::string_view kProgramName = "quorvane-organizer";

// The program's fixed settings: identity, the one window "main", the start
// page and the window icon. Everything is compiled in; nothing is read.
host::ConfigContext built_in_config(std::string_view start_page);

}  // namespace quorvane::config
