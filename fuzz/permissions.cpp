// The permission test with page addresses, window labels and command names
// from the fuzzer. Input: "<origin>\n<window label>\n<command>"; missing parts
// are empty.
//
// Invariants:
// - only an address of the asset origin is local: "quorvane://localhost",
//   scheme and host in any letter case, optionally with user info, a port
//   and a path, query or fragment (what a frame URI may add); checked with a
//   reference reader of its own, both ways;
// - a remote page is refused everything, with the exact refusal text;
// - a local page gets every own command, and a facility operation only in
//   window "main";
// - the wildcard matcher agrees with a plain dynamic-programming matcher, and
//   the opener scope only lets through the four prefixes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/access.hpp"
#include "bridge/page_origin.hpp"
#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;
using quorvane::host::PageKind;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  unsigned value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// The reference reading of "is this the asset origin".
bool is_asset_origin(std::string_view address) {
  constexpr std::string_view kScheme = "quorvane://";
  if (address.size() < kScheme.size() ||
      !equals_ignoring_case(address.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  std::string_view rest = address.substr(kScheme.size());
  size_t end = 0;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#' &&
         rest[end] != '\\') {
    ++end;
  }
  std::string_view authority = rest.substr(0, end);
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  constexpr std::string_view kHost = "localhost";
  if (authority.size() < kHost.size() ||
      !equals_ignoring_case(authority.substr(0, kHost.size()), kHost)) {
    return false;
  }
  const std::string_view after = authority.substr(kHost.size());
  return after.empty() || (after.front() == ':' && all_digits(after.substr(1)));
}

bool reference_match(std::string_view pattern, std::string_view text) {
  // matched[j]: pattern prefix so far matches text prefix of length j.
  std::vector<char> matched(text.size() + 1, 0);
  matched[0] = 1;
  for (const char p : pattern) {
    std::vector<char> next(text.size() + 1, 0);
    if (p == '*') {
      char any = 0;
      for (size_t j = 0; j <= text.size(); ++j) {
        any |= matched[j];
        next[j] = any;
      }
    } else {
      for (size_t j = 1; j <= text.size(); ++j) next[j] = matched[j - 1] && text[j - 1] == p;
    }
    matched.swap(next);
  }
  return matched[text.size()];
}

std::string_view next_part(std::string_view& input) {
  const size_t newline = input.find('\n');
  const std::string_view part = input.substr(0, newline);
  input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view origin = next_part(input);
  const std::string_view window = next_part(input);
  const std::string_view command = next_part(input);
  const std::string detail =
      std::string(origin) + " | " + std::string(window) + " | " + std::string(command);

  const bool local = quorvane::host::classify_page(origin) == PageKind::local;
  check(local == is_asset_origin(origin), "local exactly for the asset origin", detail);
  if (const auto parsed = quorvane::host::parse_page_origin(origin)) {
    check(!parsed->scheme.empty() && !parsed->host.empty(), "a parsed origin has scheme and host",
          detail);
  }

  const auto verdict = quorvane::host::check_permission(command, window, window, origin);
  const bool facility = command.starts_with("plugin:");
  if (!local) {
    check(verdict.has_value(), "a remote page is refused everything", detail);
  } else if (!facility) {
    check(!verdict.has_value(), "a local page may run its own commands", detail);
  } else if (window != "main") {
    check(verdict.has_value(), "facility operations only in window main", detail);
  }
  if (verdict) {
    check(*verdict == "Command " + std::string(command) + " not allowed by ACL",
          "the exact refusal text", detail);
  }

  // The same input as a pattern and a text for the matcher and the opener scope.
  check(quorvane::host::wildcard_match(window, command) == reference_match(window, command),
        "wildcard matcher agrees with the reference", detail);
  if (quorvane::host::opener_may_open(origin)) {
    check(origin.starts_with("mailto:") || origin.starts_with("tel:") ||
              origin.starts_with("http://") || origin.starts_with("https://"),
          "the opener scope lets through its four prefixes only", detail);
  }
  return 0;
}
