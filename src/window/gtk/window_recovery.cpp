/*
 * Ties one webview's policy questions, load events, load failures and network changes to the state
 * that decides what the user sees. host_navigation_ marks a host-started load until the engine
 * asks about it. retry_uri_ stays set while the error page shows and holds what Reload loads, and
 * error_page_loading_ keeps the error page's own commit from clearing it. Handlers carry this
 * object as their data, so attach comes before anything else and detach, run by the destructor,
 * has to happen before the object goes.
 */
#include "window/gtk/window_recovery.hpp"

#include "bridge/access.hpp"
#include "gtk/main_thread.hpp"
#include "window/gtk/tls_failures.hpp"
#include "window/navigation_rules.hpp"

namespace quorvane::host {

void WindowRecovery::attach(WebKitWebView* view, std::string start_uri, std::string product) {
  view_ = view;
  start_uri_ = std::move(start_uri);
  product_ = std::move(product);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(on_network_changed), this);
}

void WindowRecovery::detach() {
  // A view never attached is null here; the network monitor is disconnected in every case.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
  view_ = nullptr;
}

bool WindowRecovery::local_page_shown() const {
  // False before the first commit.
  return !committed_uri_.empty() && classify_page(committed_uri_) == PageKind::local;
}

void WindowRecovery::load_by_host(const std::string& uri) {
  if (!view_) return;
  // Remembered so the matching policy question, compared as an exact string, is treated as
  // host-initiated.
  host_navigation_ = uri;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WindowRecovery::show_error_page(std::string_view heading, std::string_view message,
                                     const std::string& failed_uri, std::string retry_uri) {
  if (!view_) return;
  // Set before the load starts, so the error page's own commit in load_changed keeps it.
  retry_uri_ = std::move(retry_uri);
  error_page_loading_ = true;
  load_error_page(view_, heading, message, failed_uri);
}

void WindowRecovery::reload(bool from_server) {
  if (!view_) return;
  if (retry_uri_) {
    // The error page stays until what it stands for commits.
    restarts_.reset();
    return load_by_host(*retry_uri_);
  }
  // The current page is marked as the host's own, so the reload passes the navigation rules as a
  // host load.
  if (const char* uri = webkit_web_view_get_uri(view_)) host_navigation_ = uri;
  from_server ? webkit_web_view_reload_bypass_cache(view_) : webkit_web_view_reload(view_);
}

bool WindowRecovery::decide_navigation_action(const NavigationAsked& asked) {
  // The engine's reload of the error page itself is refused, and the real reload is posted to run
  // after this policy callback returns.
  if (retry_uri_ && asked.reload) {
    // The error page's Reload button: load what the page stands for.
    run_soon([this] { reload(false); });
    return false;
  }
  const bool host_initiated = host_navigation_ && *host_navigation_ == asked.target;
  // Used once: a later navigation to the same target is not host-initiated.
  if (host_initiated) host_navigation_.reset();
  const bool allowed = decide_navigation({.target = asked.target,
                                          .committed = committed_uri_,
                                          .host_initiated = host_initiated,
                                          .reload = asked.reload}) == NavigationVerdict::allow;
  // Kept for page_ended, which shows this target when the web process ends before the load
  // commits.
  if (allowed) opening_uri_ = asked.target;
  return allowed;
}

bool WindowRecovery::decide_response(WebKitResponsePolicyDecision* decision) {
  const bool handing_over = local_page_shown() || retry_uri_;
  // Only main-frame main-resource responses are judged, and only while a local page or the error
  // page shows; everything else passes.
  if (!handing_over || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return true;
  }
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  std::optional<std::string> refusal = refused_hand_over(
      {.status = webkit_uri_response_get_status_code(response),
       .shown_as_page = webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE});
  if (!refusal) return true;
  const char* uri = webkit_uri_response_get_uri(response);
  std::string failed = uri ? uri : "";
  // Shown once the refused load has unwound.
  run_soon([this, failed = std::move(failed), message = std::move(*refusal)] {
    show_error_page(application_not_opened(product_), message, failed, failed);
  });
  return false;
}

gboolean WindowRecovery::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) noexcept {
  auto* recovery = static_cast<WindowRecovery*>(self);
  return answer_policy(decision, type,
                       {.navigation =
                            [recovery](const NavigationAsked& asked) {
                              return recovery->decide_navigation_action(asked);
                            },
                        .response =
                            [recovery](WebKitResponsePolicyDecision* response) {
                              return recovery->decide_response(response);
                            }});
}

void WindowRecovery::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) opening_ = true;
  if (event == WEBKIT_LOAD_FINISHED) opening_ = false;
  // A commit also ends the opening, as does a finished load.
  if (event != WEBKIT_LOAD_COMMITTED || !view_) return;
  opening_ = false;
  committed_uri_ = view_uri(view_);
  // The error page's commit keeps retry_uri_; any other commit clears it, so the error page no
  // longer counts as shown.
  if (error_page_loading_) {
    error_page_loading_ = false;
  } else {
    retry_uri_.reset();
  }
}

gboolean WindowRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                        GError* error, gpointer self) noexcept {
  // Failures that call for no error page return FALSE and leave them to the engine.
  if (!failure_shows_error_page(load_failure(error))) return FALSE;
  auto* recovery = static_cast<WindowRecovery*>(self);
  recovery->opening_ = false;
  const std::string failed = failing_uri ? failing_uri : "";
  recovery->show_error_page(page_not_opened(recovery->product_),
                            load_failure_message(recovery->view_, failing_uri, error), failed,
                            retry_target(failed, recovery->start_uri_));
  // Failed while the machine was offline: try again, once, when the network
  // comes back (a laptop waking, a cable plugged in).
  recovery->retry_when_online_ =
      !g_network_monitor_get_network_available(g_network_monitor_get_default());
  // TRUE keeps the engine from showing its own error page.
  return TRUE;
}

void WindowRecovery::on_network_changed(GNetworkMonitor*, gboolean available,
                                        gpointer self) noexcept {
  auto* recovery = static_cast<WindowRecovery*>(self);
  // A retry needs the network back, an attached view, a failure that happened offline and the
  // error page still showing.
  if (!available || !recovery->view_ || !recovery->retry_when_online_ || !recovery->retry_uri_) {
    return;
  }
  // Cleared first, so a network that goes up and down triggers only one retry.
  recovery->retry_when_online_ = false;
  recovery->reload(false);
}

void WindowRecovery::page_ended(WebKitWebProcessTerminationReason reason) {
  if (!view_) return;
  // Read before opening_ is cleared below.
  const bool opening = opening_;
  const CrashRecovery recovery = recover_from_crash(product_, page_end(reason), opening, restarts_,
                                                    RestartBudget::Clock::now());
  if (recovery.answer == CrashAnswer::nothing) return;
  opening_ = false;
  // A crash during a load shows that load's target, since the view's URI is still the previous
  // page.
  const std::string shown = opening ? opening_uri_ : view_uri(view_);
  if (recovery.answer == CrashAnswer::reload) {
    // The crashed page comes back instead of leaving a dead view.
    host_navigation_ = shown;
    webkit_web_view_reload(view_);
    return;
  }
  // Otherwise the error page stands in for the crashed page and Reload loads its retry target.
  show_error_page(recovery.heading, recovery.message, shown, retry_target(shown, start_uri_));
}

}  // namespace quorvane::host
