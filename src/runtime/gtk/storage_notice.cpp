/*
 * Puts a warning bar with the storage notice above a web view; any response from the bar, such as
 * its close button, destroys it.
 */
#include "runtime/gtk/storage_notice.hpp"

#include <gtk/gtk.h>

#include "window/gtk/page_bar.hpp"

namespace quorvane::host {
namespace {

void on_response(GtkInfoBar* bar, gint, gpointer) noexcept { gtk_widget_destroy(GTK_WIDGET(bar)); }

}  // namespace

void show_storage_notice(WebKitWebView* view, const std::string& text) {
  GtkBox* slot = bar_slot_of(view);
  // A view without a bar slot gets no notice.
  if (!slot) return;
  const PageBar notice = new_page_bar(GTK_MESSAGE_WARNING, text.c_str());
  g_signal_connect(notice.bar, "response", G_CALLBACK(on_response), nullptr);
  show_above_view(slot, view, notice.bar);
}

}  // namespace quorvane::host
