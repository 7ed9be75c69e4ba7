#include "window/gtk/bring_forward.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace quorvane::host {

void bring_forward(GtkWindow* window, const std::string& activation_token) {
  if (!activation_token.empty()) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      // The display's token is the one GTK spends on the activation that
      // presenting asks the compositor for, as GtkApplication hands it the
      // token it is activated with. A window's startup id would be spent at
      // once, and presenting would then ask again with a token of GTK's own
      // making, from an input of ours the click never was.
      gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
      gtk_window_present(window);
      return;
    }
#endif
    // X11: the window's _NET_STARTUP_ID and the click's time, and the end of
    // the startup sequence the desktop began for the click.
    gtk_window_set_startup_id(window, activation_token.c_str());
  }
  gtk_window_present(window);
}

}  // namespace quorvane::host
