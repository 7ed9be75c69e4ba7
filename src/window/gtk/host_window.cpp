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
  recovery_.detach();
  // The view (held by a request in flight, or a popup sharing its content
  // manager) may outlive this object.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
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
  // Disconnected when this object or its window goes (detach).
  recovery_.attach(view_, start_uri(record_), runtime_.context.identity.product_name);
  reply_claims_ = std::make_unique<ReplyClaims>(runtime_.replies, view_);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  allow_popups(view_, window_, runtime_.context.identity.product_name);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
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

  recovery_.load_by_host(start_uri(record_));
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

bool HostWindow::local_page_shown() const { return recovery_.local_page_shown(); }

bool HostWindow::page_may_take_files() const {
  return !recovery_.error_page_shown() && is_web_address(recovery_.committed_uri());
}

void HostWindow::show_error_page(std::string_view heading, std::string_view message,
                                 const std::string& failed_uri, std::string retry_uri) {
  recovery_.show_error_page(heading, message, failed_uri, std::move(retry_uri));
}

void HostWindow::reload(bool from_server) { recovery_.reload(from_server); }

void HostWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                 gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  // First: what follows depends on the page shown.
  window->recovery_.load_changed(event);
  ReplyClaims* claims = window->reply_claims_.get();
  if (event == WEBKIT_LOAD_STARTED && claims) {
    // Withdrawn before the next page can commit: the engine asks this process
    // about the response first, and that answer travels behind the removal.
    claims->offer(false);
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    // Once the application (or the error page) is there, not while the
    // window opens or the start page hands over.
    if (!window->local_page_shown()) check_spelling_soon(window->runtime_.web_context);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Offered before the page can ask for anything: its first request to the
  // bridge travels behind this commit, and the registration behind that.
  if (claims) claims->offer(window->local_page_shown());
  // Replies parked for the page that was there, and what it made, are
  // nobody's now.
  window->runtime_.replies.drop_all(view);
  window->runtime_.resources.drop_page(window->label());
  window->events_->drop_page();
  if (window->files_in_) window->files_in_->page_changed();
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
  const KeyStamp stamp{event->time, event->hardware_keycode};
  const bool to_page = gtk_window_get_focus(window->window_) == GTK_WIDGET(window->view_);
  // A key the page did not take, handed back by the engine after the focus
  // left the page: it is not the find bar's (see page_key_echoes.hpp).
  if (!to_page && window->page_key_echoes_.take_echo(stamp)) return TRUE;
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
  if (to_page) window->page_key_echoes_.sent_to_page(stamp);
  return FALSE;
}

gboolean HostWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
  const WindowKey key = window_button(*event);
  if (key == WindowKey::none) return FALSE;
  static_cast<HostWindow*>(self)->act(key);
  return TRUE;
}

void HostWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  window->runtime_.resources.drop_page(window->label());
  window->events_->drop_page();
  window->recovery_.page_ended(reason);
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
