/*
 * Builds and runs one top-level window per WindowRecord. open creates a WebKit view whose content
 * manager carries the reply handler and, when enabled, the page scripts. It then applies the
 * record's settings, wires the GTK and WebKit signals to static handlers with the HostWindow as
 * user data, and loads the start URI. The handlers keep the host's local pages apart from remote
 * ones, hand parked replies to the page by ticket, reload crashed views, and quit the GTK main
 * loop when the last window is destroyed. The find_window overloads look a window up by view or by
 * label in the runtime's list.
 */
#include "host/gtk/host_window.hpp"

#include <algorithm>

#include "host/gtk/reply_desk.hpp"
#include "host/permissions.hpp"

namespace quorvane::embedded {
extern const std::string_view bridge_js;
}

namespace quorvane::host {
namespace {

std::string asset_origin() {
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost);
}

bool is_asset_uri(const char* uri) {
  return uri && classify_page(uri) == PageKind::local;
}

// The bridge answers invocations only; a form or link aimed at it would show
// its reply as a document.
bool is_bridge_uri(const char* uri) {
  if (!uri) return false;
  const std::string prefix = std::string(kBridgeScheme) + ":";
  // Compares the scheme and its colon without regard to ASCII case.
  return g_ascii_strncasecmp(uri, prefix.c_str(), prefix.size()) == 0;
}

void add_page_script(WebKitUserContentManager* manager, std::string_view source) {
  // Copied to get the terminated string WebKit needs, and injected into the top frame only, at
  // document start.
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

std::string start_uri(const WindowRecord& record) {
  const std::string& address = record.start_address;
  // An address with a scheme is loaded as it is. Any other is a path under the asset origin with
  // one leading slash dropped, so "index.html" and "/index.html" both give the asset origin plus
  // "/index.html".
  if (address.find("://") != std::string::npos) return address;
  return asset_origin() + "/" + (address.starts_with('/') ? address.substr(1) : address);
}

HostWindow::HostWindow(HostRuntime& runtime, WindowRecord record)
    : runtime_(runtime), record_(std::move(record)) {}

HostWindow::~HostWindow() = default;

WebKitUserContentManager* HostWindow::make_content_manager() const {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kReplyMessageHandler, nullptr);
  // The signal is connected with the handler's name as its detail, so only messages to that
  // handler reach on_reply_claimed, with this window as user data.
  g_signal_connect(manager,
                   (std::string("script-message-with-reply-received::") + kReplyMessageHandler)
                       .c_str(),
                   G_CALLBACK(on_reply_claimed), const_cast<HostWindow*>(this));
  // Without the global object no script is injected. With it, the bridge script goes in first,
  // then each plugin's script in plugin order.
  if (runtime_.context.global_object) {
    add_page_script(manager, embedded::bridge_js);
    for (const auto& plugin : runtime_.plugins) add_page_script(manager, plugin->page_script());
  }
  return manager;
}

void HostWindow::apply_window_record() {
  gtk_window_set_title(window_, record_.title.c_str());
  gtk_window_set_default_size(window_, record_.width, record_.height);
  // Minimum-size hints are set only when some minimum was given.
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
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                 icon.width, icon.height, icon.width * 4,
                                                 nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }
}

Outcome<Nothing> HostWindow::open() {
  WebKitUserContentManager* content = make_content_manager();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime_.web_context,
                                       "user-content-manager", content, "settings", settings,
                                       nullptr));
  // The local references are dropped; the view keeps what it was built with.
  g_object_unref(content);
  g_object_unref(settings);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_record();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Every handler gets this HostWindow as user data, so the object must outlive its widgets.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

  // Loading starts before the window is shown, and a window not marked visible stays hidden.
  webkit_web_view_load_uri(view_, start_uri(record_).c_str());
  if (record_.visible) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  return Nothing{};
}

void HostWindow::evaluate_in_local_page(const std::string& script) {
  // Scripts run only in an existing view that shows a local page, and the result is not awaited.
  if (!view_ || !is_asset_uri(webkit_web_view_get_uri(view_))) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void HostWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  // The pointers are cleared first so that this window counts as gone in the check below. The main
  // loop ends once every window in the runtime is gone.
  window->window_ = nullptr;
  window->view_ = nullptr;
  auto& windows = window->runtime_.windows;
  const bool last = std::all_of(windows.begin(), windows.end(),
                                [](const auto& w) { return w->window_ == nullptr; });
  if (last) gtk_main_quit();
}

gboolean HostWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) noexcept {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One window only: links meant for a new window go to the link opener.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Responses and other decision types keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* target = webkit_uri_request_get_uri(request);
  const char* current = webkit_web_view_get_uri(view);
  // A view that has loaded nothing yet has a null or empty URI.
  const bool fresh_view = current == nullptr || current[0] == '\0';
  // The embedded pages are the host's own: only the window's first load (or
  // one of them) may go there, never a remote page.
  if (is_asset_uri(target) && !fresh_view && !is_asset_uri(current)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Neither the bridge's replies nor a file dropped on the window (which would
  // replace the application) ever become the page.
  if (is_bridge_uri(target) || (target && g_str_has_prefix(target, "file:"))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void HostWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                 gpointer self) noexcept {
  // Replies parked for the page that was there are nobody's now.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<HostWindow*>(self)->runtime_.replies.drop_all(view);
}

gboolean HostWindow::on_reply_claimed(WebKitUserContentManager*, JSCValue* ticket,
                                      WebKitScriptMessageReply* reply, gpointer self) noexcept {
  auto* window = static_cast<HostWindow*>(self);
  std::optional<std::string> claimed;
  // A non-string ticket, or a window whose view is gone, gets the error reply.
  if (jsc_value_is_string(ticket) && window->view_) {
    char* text = jsc_value_to_string(ticket);
    // The ticket is looked up among the replies parked for this view.
    claimed = window->runtime_.replies.claim(window->view_, text);
    g_free(text);
  }
  if (!claimed) {
    webkit_script_message_reply_return_error_message(reply, "no such reply");
    return TRUE;
  }
  auto* owned = new std::string(std::move(*claimed));
  // The reply text goes to JavaScriptCore without a copy, and the free function deletes the
  // string.
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(ticket), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // Returning TRUE tells WebKit the reply was handled.
  return TRUE;
}

void HostWindow::on_web_process_terminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer) noexcept {
  // A crashed page comes back instead of leaving a dead view.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

HostWindow* find_window(HostRuntime& runtime, WebKitWebView* view) {
  for (auto& window : runtime.windows) {
    // A null view matches no window.
    if (view && window->view() == view) return window.get();
  }
  return nullptr;
}

HostWindow* find_window(HostRuntime& runtime, std::string_view label) {
  for (auto& window : runtime.windows) {
    // Windows whose view was cleared on destroy are skipped, so the label of a closed window finds
    // nothing.
    if (window->label() == label && window->view()) return window.get();
  }
  return nullptr;
}

}  // namespace quorvane::host
