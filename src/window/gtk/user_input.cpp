#include "window/gtk/user_input.hpp"

#include <chrono>

namespace quorvane::host {
namespace {

constexpr char kActivationKey[] = "quorvane-user-activation";

UserActivation* find(WebKitWebView* view) {
  return static_cast<UserActivation*>(g_object_get_data(G_OBJECT(view), kActivationKey));
}

void note(GtkWidget* view) {
  user_activation(WEBKIT_WEB_VIEW(view)).note_press(std::chrono::steady_clock::now());
}

// Connected before the engine's own handlers, so the press is counted
// before the page handles it.
gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) noexcept {
  // As HTML counts keys: not a modifier alone, not Escape.
  if (!event->is_modifier && event->keyval != GDK_KEY_Escape) note(view);
  return FALSE;
}

gboolean on_button_press(GtkWidget* view, GdkEventButton*, gpointer) noexcept {
  note(view);
  return FALSE;
}

gboolean on_touch(GtkWidget* view, GdkEvent* event, gpointer) noexcept {
  if (event->type == GDK_TOUCH_BEGIN) note(view);
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  if (event == WEBKIT_LOAD_COMMITTED) user_activation(view).page_changed();
}

}  // namespace

UserActivation& user_activation(WebKitWebView* view) {
  if (UserActivation* found = find(view)) return *found;
  auto* made = new UserActivation;
  g_object_set_data_full(G_OBJECT(view), kActivationKey, made,
                         [](gpointer data) { delete static_cast<UserActivation*>(data); });
  return *made;
}

void watch_user_input(WebKitWebView* view) {
  if (find(view)) return;
  user_activation(view);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(view, "touch-event", G_CALLBACK(on_touch), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace quorvane::host
