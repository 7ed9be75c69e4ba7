#include "window/gtk/popup_window.hpp"

#include <chrono>
#include <string_view>

#include "gtk/gref.hpp"
#include "gtk/main_thread.hpp"
#include "notifications/gtk/view_notifications.hpp"
#include "site_permissions/gtk/permission_prompt.hpp"
#include "window/gtk/context_menu_guard.hpp"
#include "window/gtk/drop_guard.hpp"
#include "window/gtk/page_recovery.hpp"
#include "window/gtk/page_widgets.hpp"
#include "window/gtk/print_guard.hpp"
#include "window/gtk/tls_failures.hpp"
#include "window/gtk/user_input.hpp"
#include "window/navigation_rules.hpp"
#include "window/page_text_bounds.hpp"
#include "window/popup_rules.hpp"

namespace quorvane::host {

// The view's "create" signal, with its PopupOwner as the data.
GtkWidget* open_popup(WebKitWebView* opener, WebKitNavigationAction* action,
                      gpointer data) noexcept;

namespace {

// Whom a view's popups belong to: the program's window, which may go before
// the view does, and the name its popups' error pages give the program.
struct PopupOwner {
  PopupOwner(GtkWindow* window, std::string product) : product(std::move(product)) {
    g_weak_ref_init(&window_ref, window);
  }
  ~PopupOwner() { g_weak_ref_clear(&window_ref); }
  PopupOwner(const PopupOwner&) = delete;
  PopupOwner& operator=(const PopupOwner&) = delete;

  GRef<GtkWindow> window() {
    return GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&window_ref)));
  }

  GWeakRef window_ref;
  std::string product;
};

constexpr int kPopupWidth = 500;
constexpr int kPopupHeight = 650;
constexpr char kLabelKey[] = "quorvane-popup-label";
constexpr char kOpenPopupsKey[] = "quorvane-open-popups";

unsigned open_popups(GtkWindow* owner) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(owner), kOpenPopupsKey));
}

void count_open_popups(GtkWindow* owner, int change) {
  g_object_set_data(
      G_OBJECT(owner), kOpenPopupsKey,
      GUINT_TO_POINTER(static_cast<unsigned>(static_cast<int>(open_popups(owner)) + change)));
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

class Popup {
 public:
  Popup(WebKitWebView* opener, GtkWindow* owner, std::string product);
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

  WebKitWebView* view() const { return view_; }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static void on_ready_to_show(WebKitWebView* view, gpointer self) noexcept;
  static void on_close(WebKitWebView* view, gpointer self) noexcept;
  static void on_title(GObject* view, GParamSpec* property, gpointer self) noexcept;
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept;
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                 const char* failing_uri, GError* error, gpointer self) noexcept;
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;

  bool navigation_allowed(const NavigationAsked& asked) const;
  void show_title();

  GtkWindow* owner_;
  std::string product_;  // the program's name, for the error page
  GtkWindow* window_;    // owned by GTK; this object dies with it
  WebKitWebView* view_;  // owned by window_
  // The page shown, as of its last commit: until the first, the blank
  // document every new window starts with, so that the navigation rule never
  // takes the popup for a window the host is opening on its own page.
  std::string committed_{kPopupFirstPage};
};

unsigned next_popup_number() {
  static unsigned count = 0;
  return ++count;
}

Popup::Popup(WebKitWebView* opener, GtkWindow* owner, std::string product)
    : owner_(owner), product_(std::move(product)) {
  count_open_popups(owner_, +1);
  // A related view takes its opener's web process, network session, settings
  // (no window opened without a click) and content manager, which the engine
  // keeps even when the new view is given one of its own: the popup gets the
  // page scripts like any top-level page, and its invocations meet the same
  // permission test, which refuses remote pages everything.
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  const std::string label = "popup-" + std::to_string(next_popup_number());
  g_object_set_data_full(G_OBJECT(view_), kLabelKey, g_strdup(label.c_str()), g_free);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window_, kPopupWidth, kPopupHeight);
  gtk_window_set_transient_for(window_, owner_);
  gtk_window_set_destroy_with_parent(window_, TRUE);
  gtk_window_set_icon(window_, gtk_window_get_icon(owner_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Its own questions, in a bar of its own: the engine alone would grant
  // some requests (the pointer lock) unasked.
  guard_permission_requests(view_);
  show_notifications_on_desktop(window_, view_);
  show_title();

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // A popup's own window.open follows the same rule, and its popups belong
  // to the program's window as well, not to the popup that opened them.
  allow_popups(view_, owner_, product_);
  guard_drops(view_, [] { return false; });
  guard_printing(window_, view_);
  guard_context_menu(view_);
  bound_page_widgets(window_, view_);
  explain_tls_failures(view_);
}

void Popup::show_title() {
  const char* title = webkit_web_view_get_title(view_);
  if (!title || !*title) return gtk_window_set_title(window_, gtk_window_get_title(owner_));
  // The page's document.title, which may be of any length.
  gtk_window_set_title(window_, bound_page_text(title, PageText::window_title).c_str());
}

bool Popup::navigation_allowed(const NavigationAsked& asked) const {
  // The host never loads anything into a popup itself.
  return decide_navigation({.target = asked.target,
                            .committed = committed_,
                            .host_initiated = false,
                            .reload = asked.reload}) == NavigationVerdict::allow;
}

void Popup::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* popup = static_cast<Popup*>(self);
  // The view outlives this handler for a moment; nothing may call back into
  // the popup once it is gone.
  g_signal_handlers_disconnect_by_data(popup->view_, popup);
  count_open_popups(popup->owner_, -1);
  delete popup;
}

void Popup::on_ready_to_show(WebKitWebView*, gpointer self) noexcept {
  auto* popup = static_cast<Popup*>(self);
  gtk_widget_show_all(GTK_WIDGET(popup->window_));
  gtk_widget_grab_focus(GTK_WIDGET(popup->view_));
}

void Popup::on_close(WebKitWebView*, gpointer self) noexcept {
  gtk_widget_destroy(GTK_WIDGET(static_cast<Popup*>(self)->window_));
}

void Popup::on_title(GObject*, GParamSpec*, gpointer self) noexcept {
  static_cast<Popup*>(self)->show_title();
}

gboolean Popup::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) noexcept {
  // Links and forms meant for a new window, as in the program's window: the
  // link opener takes those it may (none, from a remote page). The engine
  // decides about answers of servers.
  auto* popup = static_cast<Popup*>(self);
  return answer_policy(
      decision, type,
      {.navigation =
           [popup](const NavigationAsked& asked) { return popup->navigation_allowed(asked); },
       .response = nullptr});
}

void Popup::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<Popup*>(self)->committed_ = view_uri(view);
}

gboolean Popup::on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                               GError* error, gpointer self) noexcept {
  if (!failure_shows_error_page(load_failure(error))) return FALSE;
  load_error_page(view, page_not_opened(static_cast<Popup*>(self)->product_),
                  load_failure_message(view, failing_uri, error), text_or_empty(failing_uri));
  return TRUE;
}

void Popup::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer self) noexcept {
  if (page_end(reason) == PageEnd::by_host) return;
  // The process is its opener's too: the program's window brings its page
  // back, and the opener that the popup was talking to is a new page, so the
  // popup has nobody left to answer. The engine is still telling its other
  // views about the crash and would find this one's page gone (SIGSEGV):
  // the window goes once it is done.
  auto window = GRef<GtkWidget>::retain(GTK_WIDGET(static_cast<Popup*>(self)->window_));
  run_soon([window] { gtk_widget_destroy(window.get()); });
}

}  // namespace

GtkWidget* open_popup(WebKitWebView* opener, WebKitNavigationAction* action,
                      gpointer data) noexcept {
  try {
    auto* popup_owner = static_cast<PopupOwner*>(data);
    const GRef<GtkWindow> owner = popup_owner->window();
    if (!owner) return nullptr;
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string opener_page = text_or_empty(webkit_web_view_get_uri(opener));
    // Links and forms meant for a new window never get here (their new
    // window decision is refused): a script's window.open comes as "other".
    const bool by_script =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
    UserActivation& activation = user_activation(opener);
    const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    if (gesture) activation.note_gesture(std::chrono::steady_clock::now());
    if (!may_open_popup({.opened_by_script = by_script,
                         .user_gesture = gesture,
                         .activation_unspent = activation.unspent(),
                         .open_popups = open_popups(owner.get()),
                         .opener_page = opener_page,
                         .target = target ? target : ""})) {
      return nullptr;
    }
    // Spent only by a window that opens: a refused one leaves the press to
    // the page's next window.open.
    activation.spend();
    auto* popup = new Popup(opener, owner.get(), popup_owner->product);
    return GTK_WIDGET(popup->view());
  } catch (...) {
    return nullptr;
  }
}

void allow_popups(WebKitWebView* view, GtkWindow* owner, std::string product) {
  g_signal_connect_data(
      view, "create", G_CALLBACK(open_popup), new PopupOwner(owner, std::move(product)),
      [](gpointer data, GClosure*) { delete static_cast<PopupOwner*>(data); },
      static_cast<GConnectFlags>(0));
  // The press is counted before the page's click or key handler calls
  // window.open.
  watch_user_input(view);
}

std::string popup_label(WebKitWebView* view) {
  if (view == nullptr) return "";
  return text_or_empty(static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLabelKey)));
}

}  // namespace quorvane::host
