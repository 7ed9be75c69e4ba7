#include "window/navigation_rules.hpp"

#include <string>

#include "base/web_address.hpp"
#include "bridge/access.hpp"

namespace quorvane::host {
namespace {

bool is_local(std::string_view address) {
  return !address.empty() && classify_page(address) == PageKind::local;
}

bool is_bridge(std::string_view address) {
  return starts_with_no_case(address, std::string(kBridgeScheme) + ":");
}

// What the engine can show as a page. Anything else (mailto:, tel:, another
// program's own scheme) it cannot: it would put its error page in place of
// the page that had the link, and the user's work with it. No address at
// all is a blank window that its opener fills.
bool shows_a_page(std::string_view address) {
  if (address.empty()) return true;
  for (const std::string& scheme : {std::string("data:"), std::string("blob:"),
                                    std::string("about:"), std::string(kAssetScheme) + ":"}) {
    if (starts_with_no_case(address, scheme)) return true;
  }
  return is_web_address(address);
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
  const std::string_view target = request.target;
  // The bridge answers invocations only: its replies never become a page. A
  // file dropped on the window or a redirect to one would replace the
  // application with the file.
  if (is_bridge(target) || starts_with_no_case(target, "file:")) return NavigationVerdict::refuse;
  if (is_local(target)) {
    const bool same_page_reload = request.reload && target == request.committed;
    if (request.host_initiated || request.committed.empty() || same_page_reload) {
      return NavigationVerdict::allow;
    }
    return NavigationVerdict::refuse;
  }
  if (is_local(request.committed) && !request.host_initiated && !is_web_address(target)) {
    return NavigationVerdict::refuse;
  }
  // The page stays, as for a link meant for a new window: the remote
  // application hands nothing to other programs.
  if (!request.host_initiated && !shows_a_page(target)) return NavigationVerdict::refuse;
  return NavigationVerdict::allow;
}

}  // namespace quorvane::host
