#pragma once
// How the program's window keeps a page in front of the user: it answers the
// engine's policy questions (only the host brings up its own page), shows
// the error page when a load fails or the start page's hand-over brings
// nothing to show, and what the error page's Reload loads, tries again when
// the network comes back, and brings a crashed page back. Popups share the
// pieces (page_recovery.hpp) but none of this state: the host loads nothing
// into them.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "window/gtk/page_recovery.hpp"
#include "window/restart_budget.hpp"

namespace quorvane::host {

class WindowRecovery {
 public:
  WindowRecovery() = default;
  ~WindowRecovery() { detach(); }
  WindowRecovery(const WindowRecovery&) = delete;
  WindowRecovery& operator=(const WindowRecovery&) = delete;

  // Answers `view`'s policy questions and failed loads, and watches the
  // network, until detach; the error page's Reload falls back on `start_uri`,
  // and its headings name the program as `product`.
  void attach(WebKitWebView* view, std::string start_uri, std::string product);
  // Disconnects every handler of this object from the view and the network
  // monitor (both may outlive it); nothing is done for the view after.
  void detach();

  // Loads `uri` as the host's own load: it may bring up the host's own page.
  void load_by_host(const std::string& uri);
  // Shows the error page in place of `failed_uri`; Reload, F5 and Ctrl+R
  // then load `retry_uri`.
  void show_error_page(std::string_view heading, std::string_view message,
                       const std::string& failed_uri, std::string retry_uri);
  // What Reload does: the page again (from the server, skipping the cache,
  // on request), or what the error page stands for.
  void reload(bool from_server);

  // The view's load events and its web process ending, in the window's own
  // handlers, before what they do depends on the page shown.
  void load_changed(WebKitLoadEvent event);
  void page_ended(WebKitWebProcessTerminationReason reason);

  // The page shown, as of its last commit ("" before the first).
  const std::string& committed_uri() const { return committed_uri_; }
  // Whether the page shown now is one of the host's own (local rights).
  bool local_page_shown() const;
  // Whether the error page shows, or is on its way.
  bool error_page_shown() const { return retry_uri_ || error_page_loading_; }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) noexcept;
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self) noexcept;
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available,
                                 gpointer self) noexcept;

  bool decide_navigation_action(const NavigationAsked& asked);
  bool decide_response(WebKitResponsePolicyDecision* decision);

  WebKitWebView* view_ = nullptr;
  std::string start_uri_;
  std::string product_;
  std::string committed_uri_;
  // The target of a load the host started and the engine has not yet asked
  // about: it may bring up the host's own page.
  std::optional<std::string> host_navigation_;
  // Set while the error page shows: what Reload loads.
  std::optional<std::string> retry_uri_;
  bool error_page_loading_ = false;  // its commit is the error page's own
  bool retry_when_online_ = false;   // the error page came from being offline
  // A load has started and not yet committed; `opening_uri_` is its target.
  bool opening_ = false;
  std::string opening_uri_;
  RestartBudget restarts_{3, std::chrono::minutes(1)};
};

}  // namespace quorvane::host
