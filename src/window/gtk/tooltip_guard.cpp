#include "window/gtk/tooltip_guard.hpp"

#include <gtk/gtk.h>

#include <string>

#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

// The label a tooltip shows its text in. GTK offers no way to read a
// tooltip's text back, but a custom widget goes into the same box as that
// label, and so finds it.
GtkLabel* text_label(GtkTooltip* tooltip) {
  GtkWidget* probe = gtk_label_new(nullptr);
  gtk_tooltip_set_custom(tooltip, probe);
  GtkLabel* found = nullptr;
  if (GtkWidget* box = gtk_widget_get_parent(probe); box && GTK_IS_CONTAINER(box)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* link = children; link && !found; link = link->next) {
      if (link->data != probe && GTK_IS_LABEL(link->data)) found = GTK_LABEL(link->data);
    }
    g_list_free(children);
  }
  gtk_tooltip_set_custom(tooltip, nullptr);  // the probe goes
  return found;
}

gboolean on_query_tooltip(GtkWidget* view, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                          gpointer) noexcept {
  // Nothing after this handler may run: the engine's own would put the
  // whole text back.
  g_signal_stop_emission_by_name(view, "query-tooltip");
  try {
    // The engine's handler fills the tooltip with the page's text; setting a
    // label's text lays nothing out yet.
    auto* base = GTK_WIDGET_CLASS(g_type_class_peek(G_OBJECT_TYPE(view)));
    if (!base->query_tooltip || !base->query_tooltip(view, x, y, keyboard, tooltip)) return FALSE;
    GtkLabel* label = text_label(tooltip);
    if (!label) {
      // Not the tooltip this guard knows: better none than a frozen program.
      gtk_tooltip_set_text(tooltip, nullptr);
      return FALSE;
    }
    const std::string text = bound_page_text(gtk_label_get_text(label), PageText::tooltip);
    // A word longer than the tooltip is wide breaks where it must.
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    gtk_tooltip_set_text(tooltip, text.c_str());
    return TRUE;
  } catch (...) {
    gtk_tooltip_set_text(tooltip, nullptr);
    return FALSE;
  }
}

}  // namespace

void guard_tooltips(WebKitWebView* view) {
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

}  // namespace quorvane::host
