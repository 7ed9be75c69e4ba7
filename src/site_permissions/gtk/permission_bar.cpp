#include "site_permissions/gtk/permission_bar.hpp"

#include <utility>

#include "gtk/gref.hpp"
#include "window/gtk/page_bar.hpp"

namespace quorvane::host {
namespace {

constexpr gint kAllowResponse = 1;
constexpr gint kBlockResponse = 2;
constexpr char kHint[] = "Press F6 to answer";

InputGuard::Instant now() { return std::chrono::steady_clock::now(); }

// Whether Tab can reach the bar's buttons (its text is the caller's). Only
// F6 opens them to the keyboard: a page's last field hands the focus on to
// the window with Tab, and a Tab typed for the page must not land on Allow.
void set_buttons_reachable(GtkWidget* widget, bool reachable) {
  if (GTK_IS_BUTTON(widget)) gtk_widget_set_can_focus(widget, reachable);
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer on) { set_buttons_reachable(child, on != nullptr); },
        reachable ? widget : nullptr);
  }
}

void set_reachable(GtkWidget* bar, GtkWidget* text, bool reachable) {
  set_buttons_reachable(bar, reachable);
  gtk_widget_set_can_focus(text, reachable);
}

}  // namespace

void prepare_bar_slot(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (bar_slot_of(view)) return;
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!GTK_IS_BIN(parent) || gtk_bin_get_child(GTK_BIN(parent)) != widget) return;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Kept alive between leaving its parent and joining the box.
  const auto kept = GRef<GtkWidget>::retain(widget);
  gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_box_pack_end(GTK_BOX(box), widget, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(parent), box);
  gtk_widget_show(box);
}

PermissionBar::PermissionBar(WebKitWebView* view, Answered answered)
    : view_(view), answered_(std::move(answered)) {}

PermissionBar::~PermissionBar() { close(); }

bool PermissionBar::show(const std::string& question) {
  close();
  GtkBox* slot = bar_slot_of(view_);
  if (!slot) return false;
  const PageBar made = new_page_bar(GTK_MESSAGE_QUESTION, question.c_str());
  bar_ = made.bar;
  text_ = made.text;
  GtkInfoBar* bar = GTK_INFO_BAR(bar_);
  GtkWidget* content = gtk_info_bar_get_content_area(bar);
  // Where F6 puts the focus: on the text, not on a button, so that the key
  // after it answers nothing. (A label takes the focus only when its text
  // can be selected.)
  gtk_label_set_selectable(GTK_LABEL(text_), TRUE);
  GtkWidget* hint = gtk_label_new(kHint);
  gtk_style_context_add_class(gtk_widget_get_style_context(hint), GTK_STYLE_CLASS_DIM_LABEL);
  gtk_container_add(GTK_CONTAINER(content), hint);
  gtk_widget_set_tooltip_text(bar_, kHint);
  // No mnemonics: Alt with a letter typed for the page must not answer.
  gtk_info_bar_add_button(bar, "Allow", kAllowResponse);
  gtk_info_bar_add_button(bar, "Block", kBlockResponse);
  g_signal_connect(bar_, "response", G_CALLBACK(on_response), this);
  g_signal_connect(bar_, "destroy", G_CALLBACK(on_destroyed), this);

  show_above_view(slot, view_, bar_);
  set_reachable(bar_, text_, false);
  GtkWidget* top = gtk_widget_get_toplevel(bar_);
  if (GTK_IS_WINDOW(top)) watch_window(GTK_WINDOW(top));
  guard_.shown(now());
  return true;
}

void PermissionBar::close() {
  forget_window();
  if (!bar_) return;
  GtkWidget* bar = std::exchange(bar_, nullptr);
  text_ = nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(bar);
  GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  const bool had_focus = focus && gtk_widget_is_ancestor(focus, bar);
  g_signal_handlers_disconnect_by_data(bar, this);
  gtk_widget_destroy(bar);
  if (had_focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void PermissionBar::watch_window(GtkWindow* window) {
  window_ = window;
  key_handler_ = g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), this);
  focus_handler_ = g_signal_connect(window, "set-focus", G_CALLBACK(on_window_focus), this);
  active_handler_ =
      g_signal_connect(window, "notify::is-active", G_CALLBACK(on_window_active), this);
}

void PermissionBar::forget_window() {
  if (!window_) return;
  g_signal_handler_disconnect(window_, key_handler_);
  g_signal_handler_disconnect(window_, active_handler_);
  g_signal_handler_disconnect(window_, focus_handler_);
  window_ = nullptr;
}

// F6 goes between the page and the bar, as it goes between a browser's
// page and its bars.
void PermissionBar::move_focus() {
  GtkWidget* focus = window_ ? gtk_window_get_focus(window_) : nullptr;
  if (focus && gtk_widget_is_ancestor(focus, bar_)) {
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return;
  }
  set_reachable(bar_, text_, true);
  gtk_widget_grab_focus(text_);
  gtk_label_select_region(GTK_LABEL(text_), 0, 0);  // focused, not selected
}

void PermissionBar::on_response(GtkInfoBar*, gint response, gpointer self) noexcept {
  auto* bar = static_cast<PermissionBar*>(self);
  try {
    std::optional<Answer> answer;
    if (response == kAllowResponse) answer = Answer::granted;
    if (response == kBlockResponse) answer = Answer::denied;
    // Closing is never what a page wants, so it is taken at once; an answer
    // only once the question has been there a moment.
    if (answer && !bar->guard_.accepts(now())) return;
    bar->close();
    bar->answered_(answer);
  } catch (...) {
  }
}

void PermissionBar::on_destroyed(GtkWidget*, gpointer self) noexcept {
  auto* bar = static_cast<PermissionBar*>(self);
  bar->forget_window();
  bar->bar_ = nullptr;
  bar->text_ = nullptr;
}

gboolean PermissionBar::on_window_key(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  constexpr auto kChords = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  if (event->keyval != GDK_KEY_F6 || (event->state & kChords) != 0) return FALSE;
  try {
    static_cast<PermissionBar*>(self)->move_focus();
  } catch (...) {
  }
  return TRUE;
}

// Once the focus leaves the bar (F6 again, a click in the page), Tab no
// longer reaches it.
void PermissionBar::on_window_focus(GtkWindow*, GtkWidget* focus, gpointer self) noexcept {
  auto* bar = static_cast<PermissionBar*>(self);
  if (bar->bar_ && !(focus && gtk_widget_is_ancestor(focus, bar->bar_))) {
    set_reachable(bar->bar_, bar->text_, false);
  }
}

void PermissionBar::on_window_active(GObject* window, GParamSpec*, gpointer self) noexcept {
  if (gtk_window_is_active(GTK_WINDOW(window))) {
    static_cast<PermissionBar*>(self)->guard_.window_activated(now());
  }
}

}  // namespace quorvane::host
