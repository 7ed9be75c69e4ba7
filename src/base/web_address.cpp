#include "base/web_address.hpp"

#include <string>

namespace quorvane {

bool is_web_address(std::string_view address) {
  // Read as an address parser reads one: tabs and line breaks do not count,
  // and any run of slashes (or backslashes) may follow the scheme.
  std::string text;
  for (char c : address) {
    if (c != '\t' && c != '\r' && c != '\n') text.push_back(c);
  }
  std::string_view rest(text);
  if (starts_with_no_case(rest, "http:")) {
    rest.remove_prefix(5);
  } else if (starts_with_no_case(rest, "https:")) {
    rest.remove_prefix(6);
  } else {
    return false;
  }
  const size_t host = rest.find_first_not_of("/\\");
  return host != std::string_view::npos &&
         std::string_view("?#").find(rest[host]) == std::string_view::npos;
}

}  // namespace quorvane
