#include "window/gtk/page_bar.hpp"

namespace quorvane::host {

GtkBox* bar_slot_of(WebKitWebView* view) {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (!GTK_IS_BOX(parent) ||
      gtk_orientable_get_orientation(GTK_ORIENTABLE(parent)) != GTK_ORIENTATION_VERTICAL) {
    return nullptr;
  }
  return GTK_BOX(parent);
}

void show_above_view(GtkBox* slot, WebKitWebView* view, GtkWidget* bar) {
  gint position = 0;
  gtk_container_child_get(GTK_CONTAINER(slot), GTK_WIDGET(view), "position", &position, nullptr);
  gtk_box_pack_start(slot, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(slot, bar, position);
  gtk_widget_show_all(bar);
}

}  // namespace quorvane::host
