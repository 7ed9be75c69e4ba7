#pragma once
// The page the window shows in place of one that could not be shown: what
// went wrong, the address, and a Reload button (F5 and Ctrl+R do the same).

#include <string>
#include <string_view>

namespace quorvane::host {

struct ErrorPageText {
  std::string_view heading;  // "Could not open the page"
  std::string_view message;  // the engine's own description, or ours
  std::string_view address;  // the address that failed; may be empty
};

std::string render_error_page(const ErrorPageText& text);

// Text made safe to stand anywhere in HTML, attribute values included.
std::string escape_html(std::string_view text);

}  // namespace quorvane::host
