#pragma once
// One native window holding one webview, made from a window record.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "base/outcome.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "window/gtk/window_keys.hpp"
#include "window/restart_budget.hpp"

namespace quorvane::host {

class AppEvents;
class FilesIn;
class ReplyClaims;

class HostWindow {
 public:
  HostWindow(HostRuntime& runtime, WindowRecord record);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // Creates the window and its webview and loads the start address.
  Outcome<Nothing> open();

  const std::string& label() const { return record_.label; }
  const WindowRecord& record() const { return record_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // Where the window's menu bar goes, above the find bar and the page.
  GtkBox* menu_slot() const { return GTK_BOX(menu_slot_); }
  // The page's listeners for the window's own events.
  AppEvents& events() { return *events_; }

  // Runs script in the page only while it is one of the host's own pages.
  void evaluate_in_local_page(const std::string& script);

  // Whether the page shown now is one of the host's own (local rights).
  bool local_page_shown() const;
  // Whether the page shown may be given files the user drops or pastes: a
  // web page, neither the host's own nor the error page.
  bool page_may_take_files() const;

  // Shows the error page in place of `failed_uri`; Reload, F5 and Ctrl+R
  // then load `retry_uri`.
  void show_error_page(std::string_view heading, std::string_view message,
                       const std::string& failed_uri, std::string retry_uri);
  // What Reload does: the page again (from the server, skipping the cache,
  // on request), or what the error page stands for.
  void reload(bool from_server);
  void act(WindowKey key);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self) noexcept;
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) noexcept;
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available,
                                 gpointer self) noexcept;
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self) noexcept;

  bool decide_navigation_action(WebKitNavigationPolicyDecision* decision);
  bool decide_response(WebKitResponsePolicyDecision* decision);
  void load_by_host(const std::string& uri);

  WebKitUserContentManager* make_content_manager() const;
  // Disconnects every handler of this object and of its parts from the view,
  // its content manager and the network monitor.
  void detach();
  void apply_window_record();
  // F11: full screen, or back from it.
  void toggle_fullscreen();

  HostRuntime& runtime_;
  WindowRecord record_;
  GtkWindow* window_ = nullptr;  // owned by GTK once shown
  WebKitWebView* view_ = nullptr;
  GtkWidget* content_box_ = nullptr;  // the find bar above the view
  GtkWidget* menu_slot_ = nullptr;    // empty until a page sets a menu
  GtkWidget* find_bar_ = nullptr;
  std::string committed_uri_;  // the page shown, as of its last commit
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
  std::unique_ptr<ReplyClaims> reply_claims_;  // while the view is this window's
  std::unique_ptr<AppEvents> events_;
  std::unique_ptr<FilesIn> files_in_;  // while the view is this window's
};

HostWindow* find_window(HostRuntime& runtime, WebKitWebView* view);
HostWindow* find_window(HostRuntime& runtime, std::string_view label);

// Resolves a window record's start address against the asset origin.
std::string start_uri(const WindowRecord& record);

}  // namespace quorvane::host
