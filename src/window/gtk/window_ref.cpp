/*
 * Gives each handler its own heap GWeakRef to the window as data, which the destroy notify clears
 * and frees when the handler is disconnected.
 */
#include "window/gtk/window_ref.hpp"

namespace quorvane::host {
namespace {

void forget_window(gpointer window_ref, GClosure*) noexcept {
  g_weak_ref_clear(static_cast<GWeakRef*>(window_ref));
  delete static_cast<GWeakRef*>(window_ref);
}

}  // namespace

void connect_with_window(WebKitWebView* view, const char* signal, GCallback handler,
                         GtkWindow* window) {
  auto* window_ref = new GWeakRef;
  g_weak_ref_init(window_ref, window);
  g_signal_connect_data(view, signal, handler, window_ref, forget_window,
                        static_cast<GConnectFlags>(0));
}

GRef<GtkWindow> window_of(gpointer window_ref) {
  // g_weak_ref_get returns a new reference, or null once the window is gone, so adopt takes it
  // over without adding another.
  return GRef<GtkWindow>::adopt(
      static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(window_ref))));
}

}  // namespace quorvane::host
