/*
 * Turns the engine's policy, load-failure and process-end reports into the host's own types, and
 * carries out policy answers. answer_policy refuses new-window requests, hands navigations and,
 * when set, responses to the caller's callbacks, and leaves other decisions to the engine.
 */
#include "window/gtk/page_recovery.hpp"

#include "window/error_page.hpp"

namespace quorvane::host {
namespace {

NavigationAsked navigation_asked(WebKitNavigationPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing URI becomes "", and only the engine's reload type sets reload.
  return {.target = target ? target : "",
          .reload = webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_RELOAD};
}

}  // namespace

gboolean answer_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const PolicyAnswers& answers) {
  bool allowed = true;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      allowed = false;
      break;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      // navigation is called without a check, so it must be set; response may be empty.
      allowed = answers.navigation(navigation_asked(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (!answers.response) return FALSE;
      allowed = answers.response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      break;
    default:
      return FALSE;
  }
  // FALSE lets the engine's default handling go on; TRUE reports the decision ignored and the
  // signal handled.
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

LoadFailure load_failure(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return LoadFailure::cancelled;
  }
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return LoadFailure::interrupted_by_policy;
  }
  return LoadFailure::other;
}

void load_error_page(WebKitWebView* view, std::string_view heading, std::string_view message,
                     std::string_view failed_uri) {
  const ErrorPagePlace place = error_page_place(failed_uri);
  const std::string page = render_error_page({heading, message, place.address});
  // The page is loaded at the content URI error_page_place chose, not at the failed address
  // itself.
  webkit_web_view_load_alternate_html(view, page.c_str(), place.content_uri.c_str(), nullptr);
}

PageEnd page_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return PageEnd::by_host;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return PageEnd::out_of_memory;
    case WEBKIT_WEB_PROCESS_CRASHED:
      break;
  }
  // A crash, and any reason not listed above, counts as crashed.
  return PageEnd::crashed;
}

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace quorvane::host
