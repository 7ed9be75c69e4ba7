#pragma once
// The pages' permission requests (notifications, location, camera,
// microphone and the rest): remembered answers given at once, new questions
// asked in the view's bar (permission_bar.hpp) one at a time, as the rules
// of permission_rules.hpp say. A request made without the user's input is
// refused for now, unasked; a question the user closed is refused for the
// rest of that page, unasked and not remembered; a page that goes (another
// page commits, the web process ends) takes its open questions with it,
// refused and not remembered.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "site_permissions/permission_answers.hpp"
#include "site_permissions/question_queue.hpp"

namespace quorvane::host {

// Answers the view's permission requests and queries, for as long as the
// view lives. The bar goes into the vertical box holding the view, or into
// one put in its place; call it once the view is in place.
void guard_permission_requests(WebKitWebView* view);

// The page shown in a guarded view, as its questions name it: its origin,
// and the questions the user closed on it.
struct ShownPage {
  std::string origin;
  PermissionAnswers dismissed;
};
std::optional<ShownPage> shown_page(WebKitWebView* view);

// Asks about `features` for the page shown in `view` (downloads.hpp asks
// about several downloads), in the same bar and queue as its requests;
// `reply` is told once. Refused when the view is not guarded.
void ask_for_page(WebKitWebView* view, std::vector<Feature> features, Reply reply);

}  // namespace quorvane::host
