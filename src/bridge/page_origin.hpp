#pragma once
// Reading the origin of the page that invokes a command, as the engine reports
// it (an Origin header or a frame's URI). Anything that does not parse cleanly
// is no origin at all, and such a page counts as remote.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

struct PageOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case, without user info; IPv6 keeps its brackets
  std::optional<unsigned> port;
  bool operator==(const PageOrigin&) const = default;
};

// Parses "scheme://[userinfo@]host[:port][/path][?query][#fragment]".
// "null", opaque addresses ("data:…", "about:blank") and malformed text give nullopt.
std::optional<PageOrigin> parse_page_origin(std::string_view address);

}  // namespace quorvane::host
