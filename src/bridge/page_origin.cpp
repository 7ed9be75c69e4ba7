#include "bridge/page_origin.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace quorvane::host {
namespace {

bool is_scheme_char(char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

bool is_host_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || u >= 0x80;
}

// At most five digits keeps the sum within unsigned before the 65535 check: "080" gives 80, while
// "65536", "" (from "host:") and "+1" give nullopt.
std::optional<unsigned> parse_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PageOrigin> parse_page_origin(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = address.substr(0, colon);
  if (!is_ascii_alpha(scheme.front()) ||
      !std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) {
    return std::nullopt;
  }
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;  // opaque: data:, about:, blob:…
  rest.remove_prefix(2);

  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  PageOrigin origin;
  origin.scheme = ascii_lowered(scheme);
  std::string_view host = authority;
  std::string_view port_text;
  bool has_port = false;
  // A bracketed host keeps its brackets and its contents go unchecked; only ":port" may follow, so
  // "[::1]:8080" gives "[::1]" and 8080.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      has_port = true;
      port_text = after.substr(1);
    }
  } else {
    // The first colon splits host from port, so "a:b:c" leaves port text "b:c", which parse_port
    // refuses.
    if (const size_t c = authority.find(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      has_port = true;
      port_text = authority.substr(c + 1);
    }
    if (!std::all_of(host.begin(), host.end(), is_host_char)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  origin.host = ascii_lowered(host);
  if (has_port) {
    origin.port = parse_port(port_text);
    if (!origin.port) return std::nullopt;
  }
  return origin;
}

}  // namespace quorvane::host
