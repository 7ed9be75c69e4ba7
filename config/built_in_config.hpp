#pragma once

#include <string_view>

#include "runtime/host_config.hpp"

namespace quorvane::config {

// The program's fixed settings: identity, the one window "main", the start
// page and the window icon. Everything is compiled in; nothing is read.
host::ConfigContext built_in_config(std::string_view start_page);

}  // namespace quorvane::config
