#pragma once
// Addresses of web pages: the only kind a remote application has.

#include <string_view>

#include "base/ascii.hpp"  // starts_with_no_case, how schemes compare

namespace quorvane {

// An absolute http or https address with a host, as a browser's address
// parser reads it.
bool is_web_address(std::string_view address);

}  // namespace quorvane
