#include "window/popup_rules.hpp"

#include "bridge/access.hpp"
#include "window/navigation_rules.hpp"

namespace quorvane::host {

bool may_open_popup(const PopupRequest& request) {
  if (!request.opened_by_script || !request.user_gesture) return false;
  if (!request.activation_unspent || request.open_popups >= kMaxOpenPopups) return false;
  if (classify_page(request.opener_page) == PageKind::local) return false;
  // The popup's first address passes the rule its later navigations pass:
  // a window that would only be refused its page is not opened at all.
  return decide_navigation({.target = request.target, .committed = kPopupFirstPage}) ==
         NavigationVerdict::allow;
}

}  // namespace quorvane::host
