// Closing a window through its guard. Runs in host_tests, under the private
// X server and home that the host environment of this binary sets up.

#include "window/gtk/close_guard.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace quorvane::host {
namespace {

using namespace std::chrono_literals;

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return done();
}

// A page without beforeunload handlers lets the engine close the view inside
// webkit_web_view_try_close itself, so the window and its guard are destroyed
// while the delete-event handler is still running. Under AddressSanitizer a
// handler that touched the guard after that call was a use after free.
TEST(CloseGuard, APageWithoutBeforeunloadClosesTheWindowAtOnce) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gpointer window_alive = window;
  g_object_add_weak_pointer(G_OBJECT(window), &window_alive);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>nothing to keep</p>", "about:blank");
  guard_closing(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
  gtk_widget_show_all(window);
  ASSERT_TRUE(spin_until([&] { return loaded; })) << "the page did not load";

  gtk_window_close(GTK_WINDOW(window));  // as the window manager's close button
  EXPECT_TRUE(spin_until([&] { return window_alive == nullptr; })) << "the window stayed open";
  if (window_alive) {
    g_signal_handlers_disconnect_by_data(view, &loaded);
    gtk_widget_destroy(window);
  }
}

}  // namespace
}  // namespace quorvane::host
