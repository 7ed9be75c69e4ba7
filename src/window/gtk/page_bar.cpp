/*
 * Builds a page bar and places it above a web view. bar_slot_of finds the view's vertical box or
 * gives nullptr, new_page_bar makes the bar before it is placed, and show_above_view inserts and
 * shows it.
 */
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

PageBar new_page_bar(GtkMessageType type, const char* text) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  return {bar, label};
}

void show_above_view(GtkBox* slot, WebKitWebView* view, GtkWidget* bar) {
  gint position = 0;
  gtk_container_child_get(GTK_CONTAINER(slot), GTK_WIDGET(view), "position", &position, nullptr);
  gtk_box_pack_start(slot, bar, FALSE, FALSE, 0);
  // The bar takes the view's old position and pushes the view down one: a view at 2 leaves the bar
  // at 2 and the view at 3.
  gtk_box_reorder_child(slot, bar, position);
  gtk_widget_show_all(bar);
}

}  // namespace quorvane::host
