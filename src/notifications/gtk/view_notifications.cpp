/*
 * Routes each notification a view's page shows to show_on_desktop, passing the window through a
 * weak reference so a view outliving its window is handled; the handler returns TRUE either way.
 */
#include "notifications/gtk/view_notifications.hpp"

#include "gtk/gref.hpp"
#include "notifications/gtk/page_notifications.hpp"

namespace quorvane::host {
namespace {

// The view's window; the view may outlive it.
struct WindowRef {
  explicit WindowRef(GtkWindow* window) { g_weak_ref_init(&ref, window); }
  ~WindowRef() { g_weak_ref_clear(&ref); }
  WindowRef(const WindowRef&) = delete;
  WindowRef& operator=(const WindowRef&) = delete;
  GWeakRef ref;
};

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification,
                              gpointer data) noexcept {
  try {
    // g_weak_ref_get gives a strong reference, or null once the window is gone; adopt releases it
    // on return, and a null window still shows the notice.
    const auto window = GRef<GtkWindow>::adopt(
        static_cast<GtkWindow*>(g_weak_ref_get(&static_cast<WindowRef*>(data)->ref)));
    show_on_desktop(window.get(), notification);
  } catch (...) {
    // Not shown.
  }
  // Never the engine's own way (see page_notifications.hpp).
  return TRUE;
}

}  // namespace

void show_notifications_on_desktop(GtkWindow* window, WebKitWebView* view) {
  // The WindowRef is deleted by the destroy notify when the handler is disconnected or the view
  // finalized.
  g_signal_connect_data(
      view, "show-notification", G_CALLBACK(on_show_notification), new WindowRef(window),
      [](gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace quorvane::host
