#include "runtime/gtk/storage_notice.hpp"

#include <gtk/gtk.h>

#include "window/gtk/page_bar.hpp"

namespace quorvane::host {
namespace {

void on_response(GtkInfoBar* bar, gint, gpointer) noexcept { gtk_widget_destroy(GTK_WIDGET(bar)); }

}  // namespace

void show_storage_notice(WebKitWebView* view, const std::string& text) {
  GtkBox* slot = bar_slot_of(view);
  if (!slot) return;
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  g_signal_connect(bar, "response", G_CALLBACK(on_response), nullptr);
  show_above_view(slot, view, bar);
}

}  // namespace quorvane::host
