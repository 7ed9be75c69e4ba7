#pragma once
// The engine's reports about a view's page, read the same way in the
// program's window and in its popups: the policy questions, failed loads,
// the error page and a web process that ended. What to do about each is
// decided in window/page_recovery.hpp and window/navigation_rules.hpp.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "window/page_recovery.hpp"

namespace quorvane::host {

// A top-level navigation the engine asks about.
struct NavigationAsked {
  std::string_view target;  // "" when the engine gives none
  bool reload = false;      // the engine's reload of the page shown
};

struct PolicyAnswers {
  // Whether the navigation may go ahead.
  std::function<bool(const NavigationAsked&)> navigation;
  // Whether an answer of a server may be shown; unset: the engine decides.
  std::function<bool(WebKitResponsePolicyDecision*)> response;
};

// The view's "decide-policy" signal, answered as `answers` say. Links and
// forms meant for a new window (target _blank or a name, a click from
// script, a middle click) open none: the link opener takes those it may
// first. A script's window.open never asks here; the engine goes straight to
// the view's "create" signal (popup_window.hpp).
gboolean answer_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const PolicyAnswers& answers);

// How the engine's "load-failed" error says the load failed.
LoadFailure load_failure(const GError* error);

// Shows the program's error page in `view` in place of `failed_uri`, where
// error_page_place says. Never the engine's own error page: it stands at the
// failed address, whatever that is, and so could hold the rights of the
// host's own pages. The engine asks no policy question about this load.
void load_error_page(WebKitWebView* view, std::string_view heading, std::string_view message,
                     std::string_view failed_uri);

// How the engine's "web-process-terminated" says the process ended.
PageEnd page_end(WebKitWebProcessTerminationReason reason);

// The page's address as the engine has it, "" for none.
std::string view_uri(WebKitWebView* view);

}  // namespace quorvane::host
