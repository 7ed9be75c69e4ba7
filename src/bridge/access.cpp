/*
 * Decides whether a page may run a bridge command. The page's address makes it local or remote,
 * and a local page may run the program's own commands. A facility operation passes only when the
 * compiled-in grant table lists it and the window label matches a grant window. Remote pages are
 * refused everything. The same wildcard matcher serves the window patterns and the link opener's
 * address scope.
 */
#include "bridge/access.hpp"

#include <algorithm>
#include <array>

#include "bridge/bridge_request.hpp"
#include "bridge/page_origin.hpp"

namespace quorvane::host {
namespace {

struct Grant {
  std::string_view facility;
  std::string_view operation;
};

// Filled at compile time with one entry per QUORVANE_GRANT line of permissions.def;
// granted_operation_count reports its size.
constexpr Grant kGrants[] = {
#define QUORVANE_GRANT(facility, operation) {facility, operation},
#include "permissions.def"
#undef QUORVANE_GRANT
};

// Every grant is for local pages in these windows; webview patterns are empty.
constexpr std::array<std::string_view, 1> kGrantWindows{kMainWindowLabel};

constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:*", "tel:*", "http://*",
                                                       "https://*"};

bool is_granted(std::string_view command) {
  const auto target = facility_operation(command);
  // A command that facility_operation cannot split is never granted; otherwise both parts must
  // equal one entry exactly.
  if (!target) return false;
  return std::any_of(std::begin(kGrants), std::end(kGrants), [&](const Grant& grant) {
    return grant.facility == target->facility && grant.operation == target->operation;
  });
}

std::string refusal(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return text;
}

}  // namespace

PageKind classify_page(std::string_view page_address) {
  const auto origin = parse_page_origin(page_address);
  // Only the exact asset scheme and host make a page local; an address that does not parse counts
  // as remote.
  if (origin && origin->scheme == kAssetScheme && origin->host == kAssetHost) {
    return PageKind::local;
  }
  return PageKind::remote;
}

std::optional<std::string> check_permission(std::string_view command, std::string_view window_label,
                                            std::string_view webview_label,
                                            std::string_view page_address) {
  (void)webview_label;  // no grant names a webview pattern
  const bool local = classify_page(page_address) == PageKind::local;
  // Any command without the facility prefix counts as the program's own, so it passes for local
  // pages without a grant.
  const bool own_command = !command.starts_with(kFacilityPrefix);
  if (own_command && local) return std::nullopt;
  // Facility operations, and anything from a remote page: only grants count,
  // and every grant is for local pages.
  if (local && is_granted(command) &&
      std::any_of(kGrantWindows.begin(), kGrantWindows.end(), [&](std::string_view pattern) {
        return wildcard_match(pattern, window_label);
      })) {
    return std::nullopt;
  }
  return refusal(command);
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy match with backtracking to the last star: linear in practice.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a star, the star takes one more character and matching resumes just
      // past it. For "a*b" against "acb", the star marks t=1, 'b' fails on 'c', t becomes 2, and
      // 'b' matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool opener_may_open(std::string_view address) {
  return std::any_of(kOpenerScope.begin(), kOpenerScope.end(),
                     [&](std::string_view pattern) { return wildcard_match(pattern, address); });
}

size_t granted_operation_count() { return std::size(kGrants); }

}  // namespace quorvane::host
