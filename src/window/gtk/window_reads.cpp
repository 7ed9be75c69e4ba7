/*
 * Builds the JSON sizes and positions shared by the window operations and events, scaling GTK's
 * logical pixels by the window's factor. A missing window or view gives a factor of 1 or a zero
 * size instead of failing.
 */
#include "window/gtk/window_reads.hpp"

namespace quorvane::host {

using nlohmann::json;

json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

int window_scale(const HostWindow& window) {
  return window.window() ? gtk_widget_get_scale_factor(GTK_WIDGET(window.window())) : 1;
}

json inner_size(const HostWindow& window) {
  // No view reads as 0x0.
  if (!window.view()) return size_json(0, 0);
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(window.view()), &a);
  const int factor = window_scale(window);
  // For example, an 800x600 allocation at factor 2 reports 1600x1200.
  return size_json(a.width * factor, a.height * factor);
}

json outer_position(const HostWindow& window) {
  GdkWindow* gdk = window.window() ? gtk_widget_get_window(GTK_WIDGET(window.window())) : nullptr;
  GdkRectangle frame{};
  if (gdk) gdk_window_get_frame_extents(gdk, &frame);
  const int factor = window_scale(window);
  return position_json(frame.x * factor, frame.y * factor);
}

const char* theme_name() {
  gboolean dark = FALSE;
  // Only GTK's prefer-dark setting is read.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

}  // namespace quorvane::host
