// Closing a window through its guard.

#include "window/gtk/close_guard.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host_fixture.hpp"

namespace quorvane::host {
namespace {

using CloseGuard = HostTest;

// A page without beforeunload handlers lets the engine close the view inside
// webkit_web_view_try_close itself, so the window and its guard are destroyed
// while the delete-event handler is still running. Under AddressSanitizer a
// handler that touched the guard after that call was a use after free.
TEST_F(CloseGuard, APageWithoutBeforeunloadClosesTheWindowAtOnce) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  watch(window);
  gpointer window_alive = window;
  g_object_add_weak_pointer(G_OBJECT(window), &window_alive);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>nothing to keep</p>", "about:blank");
  guard_closing(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), "Quorvane Organizer");
  gtk_widget_show_all(window);
  ASSERT_TRUE(run_until([&] { return loaded; })) << "the page did not load";

  gtk_window_close(GTK_WINDOW(window));  // as the window manager's close button
  EXPECT_TRUE(run_until([&] { return window_alive == nullptr; })) << "the window stayed open";
  if (window_alive) {
    g_signal_handlers_disconnect_by_data(view, &loaded);
    gtk_widget_destroy(window);
  }
}

}  // namespace
}  // namespace quorvane::host
