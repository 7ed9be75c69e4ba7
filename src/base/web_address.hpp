#pragma once
// Addresses of web pages: the only kind a remote application has.

#include <string_view>

namespace quorvane {

// An absolute http or https address with a host, as a browser's address
// parser reads it.
bool is_web_address(std::string_view address);

// Whether `text` starts with `prefix` (lower-case ASCII), in any case: how
// address schemes compare.
bool starts_with_no_case(std::string_view text, std::string_view prefix);

}  // namespace quorvane
