#include "window/gtk/host_window.hpp"

#include <algorithm>

#include "base/web_address.hpp"
#include "bridge/access.hpp"
#include "bridge/gtk/facilities.hpp"
#include "bridge/gtk/reply_claims.hpp"
#include "downloads/gtk/downloads.hpp"
#include "gtk/gref.hpp"
#include "gtk/main_thread.hpp"
#include "menus/gtk/window_menus.hpp"
#include "notifications/gtk/view_notifications.hpp"
#include "runtime/gtk/spell_checking.hpp"
#include "runtime/gtk/storage_notice.hpp"
#include "runtime/plugin_order.hpp"
#include "site_permissions/gtk/permission_prompt.hpp"
#include "window/error_page.hpp"
#include "window/gtk/app_events.hpp"
#include "window/gtk/close_guard.hpp"
#include "window/gtk/context_menu_guard.hpp"
#include "window/gtk/drop_guard.hpp"
#include "window/gtk/files_in.hpp"
#include "window/gtk/find_bar.hpp"
#include "window/gtk/page_features.hpp"
#include "window/gtk/page_widgets.hpp"
#include "window/gtk/popup_window.hpp"
#include "window/gtk/print_guard.hpp"
#include "window/gtk/tls_failures.hpp"
#include "window/gtk/window_memory.hpp"
#include "window/navigation_rules.hpp"

namespace quorvane::embedded {
extern const std::string_view bridge_js;
}

namespace quorvane::host {
namespace {

std::string asset_origin() { return std::string(kAssetScheme) + "://" + std::string(kAssetHost); }

bool is_asset_uri(const char* uri) { return uri && classify_page(uri) == PageKind::local; }

void add_page_script(WebKitUserContentManager* manager, std::string_view source) {
  const std::string text(source);
  const GPtr<WebKitUserScript> script(
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

std::string start_uri(const WindowRecord& record) {
  const std::string& address = record.start_address;
  if (address.find("://") != std::string::npos) return address;
  return asset_origin() + "/" + (address.starts_with('/') ? address.substr(1) : address);
}

HostWindow::HostWindow(HostRuntime& runtime, WindowRecord record)
    : runtime_(runtime), record_(std::move(record)), events_(std::make_unique<AppEvents>(*this)) {}

HostWindow::~HostWindow() {
  if (!window_) return;
  // Closed by the program rather than the user: nothing may call back into
  // this object once it is gone, the window's own destroy handler included.
  GtkWidget* toplevel = GTK_WIDGET(window_);
  detach();
  g_signal_handlers_disconnect_by_data(toplevel, this);
  runtime_.replies.drop_all(view_);
  runtime_.resources.drop_page(label());
  gtk_widget_destroy(toplevel);
}

void HostWindow::detach() {
  files_in_.reset();
  reply_claims_.reset();
  // The view (held by a request in flight, or a popup sharing its content
  // manager) and the network monitor (the process's) may outlive this object.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(g_network_monitor_get_default(), this);
}

WebKitUserContentManager* HostWindow::make_content_manager() const {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Files dropped or pasted reach every web page, in a world of their own.
  offer_files_in(manager);
  if (runtime_.context.global_object) {
    add_page_script(manager, embedded::bridge_js);
    for (const Plugin* plugin :
         in_script_order(runtime_.plugins, runtime_.context.plugin_script_order)) {
      add_page_script(manager, plugin->page_script());
    }
  }
  return manager;
}

void HostWindow::apply_window_record() {
  gtk_window_set_title(window_, record_.title.c_str());
  gtk_window_set_default_size(window_, record_.width, record_.height);
  if (record_.min_width > 0 || record_.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = record_.min_width;
    hints.min_height = record_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, record_.resizable);
  gtk_window_set_decorated(window_, record_.decorations);
  gtk_window_set_keep_above(window_, record_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, record_.skip_taskbar);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, record_.focused);
  if (record_.maximized) gtk_window_maximize(window_);
  if (record_.fullscreen) gtk_window_fullscreen(window_);

  const RawImage& icon = runtime_.context.window_icon;
  if (icon.rgba) {
    // Raw pixels wrapped as they are: nothing is decoded.
    const auto pixbuf = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                 icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(window_, pixbuf.get());
  }
}

Outcome<Nothing> HostWindow::open() {
  // The view keeps references of its own.
  const auto content = GRef<WebKitUserContentManager>::adopt(make_content_manager());
  const auto owned_settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  // The inspector (and the page's "Inspect Element") only when the run asks.
  webkit_settings_set_enable_developer_extras(settings, developer_tools_enabled());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  enable_page_features(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.web_context,
                                       "user-content-manager", content.get(), "settings", settings,
                                       nullptr));

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_record();
  if (const char* data = webkit_website_data_manager_get_base_data_directory(
          webkit_web_context_get_website_data_manager(runtime_.web_context))) {
    remember_window_state(window_, std::string(data) + "/" + kWindowStateFile,
                          {record_.width, record_.height}, {record_.min_width, record_.min_height});
  }
  // The find bar above the page, hidden until Ctrl+F.
  content_box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  menu_slot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(content_box_), menu_slot_, FALSE, FALSE, 0);
  find_bar_ = make_find_bar(view_);
  gtk_box_pack_start(GTK_BOX(content_box_), find_bar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content_box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content_box_);
  if (!runtime_.storage_notice.empty()) show_storage_notice(view_, runtime_.storage_notice);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  reply_claims_ = std::make_unique<ReplyClaims>(runtime_.replies, view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  allow_popups(view_, window_);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  // Disconnected when this object or its window goes (detach).
  g_signal_connect(g_network_monitor_get_default(), "network-changed",
                   G_CALLBACK(on_network_changed), this);
  guard_closing(window_, view_, runtime_.context.identity.product_name);
  // The drop guard lives as long as the view, which may outlive this object.
  guard_drops(view_, [&runtime = runtime_, view = view_] {
    const HostWindow* window = find_window(runtime, view);
    return window && window->local_page_shown();
  });
  files_in_ = std::make_unique<FilesIn>(runtime_, view_, [this] { return page_may_take_files(); });
  guard_printing(window_, view_);
  guard_context_menu(view_);
  // After the close guard: it answers the page's dialogs while it closes.
  bound_page_widgets(window_, view_);
  explain_tls_failures(view_);
  download_what_cannot_be_shown(view_);
  guard_permission_requests(view_);
  show_notifications_on_desktop(window_, view_);
  events_->watch();

  load_by_host(start_uri(record_));
  if (record_.visible) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  return Nothing{};
}

void HostWindow::evaluate_in_local_page(const std::string& script) {
  if (!view_ || !is_asset_uri(webkit_web_view_get_uri(view_))) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void HostWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  window->events_->window_gone();
  window->detach();
  // A later view may be made at the same address: its tickets are not these.
  window->runtime_.replies.drop_all(window->view_);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->runtime_.resources.drop_page(window->label());
  auto& windows = window->runtime_.windows;
  const bool last = std::all_of(windows.begin(), windows.end(),
                                [](const auto& w) { return w->window_ == nullptr; });
  if (last) gtk_main_quit();
}

bool HostWindow::local_page_shown() const {
  return !committed_uri_.empty() && is_asset_uri(committed_uri_.c_str());
}

bool HostWindow::page_may_take_files() const {
  return !retry_uri_ && !error_page_loading_ && is_web_address(committed_uri_);
}

void HostWindow::load_by_host(const std::string& uri) {
  host_navigation_ = uri;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void HostWindow::show_error_page(std::string_view heading, std::string_view message,
                                 const std::string& failed_uri, std::string retry_uri) {
  if (!view_) return;
  // Only a web address means something to the user (not the start page's).
  const std::string page =
      render_error_page({heading, message, is_web_address(failed_uri) ? failed_uri : ""});
  // The error page stands at the failed address when that is a web page, so
  // it has that page's (remote) rights and nothing more; else it is blank.
  const std::string content_uri = is_web_address(failed_uri) ? failed_uri : "about:blank";
  // The engine asks no policy question about this load.
  retry_uri_ = std::move(retry_uri);
  error_page_loading_ = true;
  webkit_web_view_load_alternate_html(view_, page.c_str(), content_uri.c_str(), nullptr);
}

void HostWindow::reload(bool from_server) {
  if (!view_) return;
  if (retry_uri_) {
    // The error page stays until what it stands for commits.
    restarts_.reset();
    return load_by_host(*retry_uri_);
  }
  if (const char* uri = webkit_web_view_get_uri(view_)) host_navigation_ = uri;
  from_server ? webkit_web_view_reload_bypass_cache(view_) : webkit_web_view_reload(view_);
}

bool HostWindow::decide_navigation_action(WebKitNavigationPolicyDecision* decision) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target_text = target ? target : "";
  const bool is_reload =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
  if (retry_uri_ && is_reload) {
    // The error page's Reload button: load what the page stands for.
    run_soon([this] { reload(false); });
    return false;
  }
  const bool host_initiated = host_navigation_ && *host_navigation_ == target_text;
  if (host_initiated) host_navigation_.reset();
  const bool allowed = decide_navigation({.target = target_text,
                                          .committed = committed_uri_,
                                          .host_initiated = host_initiated,
                                          .reload = is_reload}) == NavigationVerdict::allow;
  if (allowed) opening_uri_ = target_text;
  return allowed;
}

bool HostWindow::decide_response(WebKitResponsePolicyDecision* decision) {
  const bool handing_over = local_page_shown() || retry_uri_;
  if (!handing_over || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return true;
  }
  // The host's own page hands the window over to the remote application (or
  // the error page tries again). An answer with nothing to show (204, a
  // download) would leave the page with local rights (or the error page) in
  // place, saying nothing: show what happened instead.
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const guint status = webkit_uri_response_get_status_code(response);
  const bool nothing_to_show =
      status == SOUP_STATUS_NO_CONTENT || status == SOUP_STATUS_RESET_CONTENT;
  if (!nothing_to_show && webkit_response_policy_decision_is_mime_type_supported(decision)) {
    return true;
  }
  const char* uri = webkit_uri_response_get_uri(response);
  std::string failed = uri ? uri : "";
  std::string message = nothing_to_show ? "The server answered with no page to show (HTTP " +
                                              std::to_string(status) + ")."
                                        : "The server answered with a file instead of a page.";
  // Shown once the refused load has unwound.
  run_soon([this, failed = std::move(failed), message = std::move(message)] {
    show_error_page("Quorvane Organizer could not open the application", message, failed, failed);
  });
  return false;
}

gboolean HostWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  bool allowed = true;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Links and forms meant for a new window (target _blank or a name, a
      // click from script, a middle click) open none: the link opener takes
      // those it may first. A script's window.open never asks here; the
      // engine goes straight to the view's "create" signal (popup_window.hpp).
      allowed = false;
      break;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      allowed = window->decide_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      allowed = window->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      break;
    default:
      return FALSE;
  }
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void HostWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                 gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->opening_ = true;
    // Withdrawn before the next page can commit: the engine asks this process
    // about the response first, and that answer travels behind the removal.
    if (window->reply_claims_) window->reply_claims_->offer(false);
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    window->opening_ = false;
    // Once the application (or the error page) is there, not while the
    // window opens or the start page hands over.
    if (!window->local_page_shown()) check_spelling_soon(window->runtime_.web_context);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  window->opening_ = false;
  const char* uri = webkit_web_view_get_uri(view);
  window->committed_uri_ = uri ? uri : "";
  // Offered before the page can ask for anything: its first request to the
  // bridge travels behind this commit, and the registration behind that.
  if (window->reply_claims_) window->reply_claims_->offer(window->local_page_shown());
  if (window->error_page_loading_) {
    window->error_page_loading_ = false;
  } else {
    window->retry_uri_.reset();
  }
  // Replies parked for the page that was there, and what it made, are
  // nobody's now.
  window->runtime_.replies.drop_all(view);
  window->runtime_.resources.drop_page(window->label());
  window->events_->drop_page();
  if (window->files_in_) window->files_in_->page_changed();
}

gboolean HostWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                                    GError* error, gpointer self) noexcept {
  // A load replaced by another, or turned into a download, failed nobody.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  auto* window = static_cast<HostWindow*>(self);
  window->opening_ = false;
  const std::string failed = failing_uri ? failing_uri : "";
  window->show_error_page("Quorvane Organizer could not open the page",
                          load_failure_message(window->view_, failing_uri, error), failed,
                          is_web_address(failed) ? failed : start_uri(window->record_));
  // Failed while the machine was offline: try again, once, when the network
  // comes back (a laptop waking, a cable plugged in).
  window->retry_when_online_ =
      !g_network_monitor_get_network_available(g_network_monitor_get_default());
  return TRUE;
}

void HostWindow::act(WindowKey key) {
  if (!view_) return;
  switch (key) {
    case WindowKey::reload:
      return reload(false);
    case WindowKey::reload_from_server:
      return reload(true);
    case WindowKey::back:
      // The start page is never in history (it replaces itself), and the
      // navigation rules would refuse it anyway.
      if (webkit_web_view_can_go_back(view_)) webkit_web_view_go_back(view_);
      return;
    case WindowKey::forward:
      if (webkit_web_view_can_go_forward(view_)) webkit_web_view_go_forward(view_);
      return;
    case WindowKey::find:
      return open_find_bar(find_bar_);
    case WindowKey::close:
      // As the close button: the page gets its beforeunload chance.
      if (window_) gtk_window_close(window_);
      return;
    case WindowKey::fullscreen:
      return toggle_fullscreen();
    case WindowKey::none:
      return;
  }
}

void HostWindow::toggle_fullscreen() {
  GdkWindow* shown = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!shown) return;
  // The page's own full screen (a video's) is the window's too: leaving the
  // window's leaves the page's, and the engine tells the page. The window's
  // alone is no element's, so the page hears nothing of it, as in browsers.
  if (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN) {
    gtk_window_unfullscreen(window_);
  } else {
    gtk_window_fullscreen(window_);
  }
}

gboolean HostWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  const ShortcutPress press = shortcut_press(*event);
  // The window's own keys first, then the menus' accelerators, each for the
  // key as the active layout types it, then as its Latin letter. A shortcut
  // takes its key, as in native programs: the page does not see it.
  for (const unsigned keyval : press.keyvals) {
    if (const WindowKey key = window_key(keyval, press.modifiers); key != WindowKey::none) {
      window->act(key);
      return TRUE;
    }
    if (activate_menu_accelerator(*window, keyval, press.modifiers)) return TRUE;
  }
  return FALSE;
}

void HostWindow::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  if (!available || !window->view_ || !window->retry_when_online_ || !window->retry_uri_) return;
  window->retry_when_online_ = false;
  window->reload(false);
}

gboolean HostWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
  const WindowKey key = window_button(*event);
  if (key == WindowKey::none) return FALSE;
  static_cast<HostWindow*>(self)->act(key);
  return TRUE;
}

void HostWindow::on_web_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  window->runtime_.resources.drop_page(window->label());
  window->events_->drop_page();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (window->opening_) {
    // The engine ends its web process itself when a server redirects a page
    // to a local file, before any policy question: reloading would only do
    // that again. A crash while a page opens shows the error page at once.
    window->opening_ = false;
    const std::string target = window->opening_uri_;
    window->show_error_page("Quorvane Organizer could not open the page",
                            "The page stopped while it was opening. The server may have sent the "
                            "window to an address that it cannot open, such as a file on this "
                            "computer.",
                            target, is_web_address(target) ? target : start_uri(window->record_));
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  const std::string shown = uri ? uri : "";
  // A crashed page comes back instead of leaving a dead view, a few times a
  // minute; a page that keeps crashing gets the error page.
  if (window->restarts_.try_spend(RestartBudget::Clock::now())) {
    window->host_navigation_ = shown;
    webkit_web_view_reload(view);
    return;
  }
  window->show_error_page("The page stopped working",
                          reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                              ? "It used more memory than the system allows, again and again."
                              : "The process that shows it ended unexpectedly, again and again.",
                          shown, is_web_address(shown) ? shown : start_uri(window->record_));
}

HostWindow* find_window(HostRuntime& runtime, WebKitWebView* view) {
  for (auto& window : runtime.windows) {
    if (view && window->view() == view) return window.get();
  }
  return nullptr;
}

HostWindow* find_window(HostRuntime& runtime, std::string_view label) {
  for (auto& window : runtime.windows) {
    if (window->label() == label && window->view()) return window.get();
  }
  return nullptr;
}

}  // namespace quorvane::host
