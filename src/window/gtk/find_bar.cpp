/*
 * Drives the view's find controller from a search bar: typing searches and counts matches
 * case-insensitively with wrap-around, Enter, Shift+Enter and the arrow buttons step between
 * matches, and Escape ends the search and gives the view the focus back. A FindBar record of the
 * view, entry and count label hangs on the bar widget and dies with it. Entry and button handlers
 * get the record directly, while the controller's signals fetch it through the widget.
 * open_find_bar only does anything on a widget that make_find_bar returned.
 */
#include "window/gtk/find_bar.hpp"

#include <string>

namespace quorvane::host {
namespace {

// Shared by counting and searching, so the count shown agrees with the matches highlighted.
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Counting every match of a short word in a long page is slow; past a
// thousand the number tells nobody anything.
constexpr guint kMaxCounted = 1000;

// Owned by the bar widget's object data; entry and count are widgets inside the bar's row.
struct FindBar {
  WebKitWebView* view;
  GtkWidget* entry;
  GtkWidget* count;
};

// Yields nullptr for a null widget or one that make_find_bar did not make, since it then carries
// no record under the key.
FindBar* find_bar_of(GtkWidget* bar) {
  if (!bar) return nullptr;
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(bar), "quorvane-find-bar"));
}

WebKitFindController* finder(FindBar& bar) { return webkit_web_view_get_find_controller(bar.view); }

void on_search_changed(GtkSearchEntry* entry, gpointer data) noexcept {
  auto& bar = *static_cast<FindBar*>(data);
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  // An emptied entry clears the highlighting and the count rather than searching for nothing.
  if (text == nullptr || text[0] == '\0') {
    webkit_find_controller_search_finish(finder(bar));
    gtk_label_set_text(GTK_LABEL(bar.count), "");
    return;
  }
  // The count comes back later through counted-matches (on_counted), while the search jumps to the
  // first match.
  webkit_find_controller_count_matches(finder(bar), text, kFindOptions, kMaxCounted);
  webkit_find_controller_search(finder(bar), text, kFindOptions, kMaxCounted);
}

void on_next(GtkWidget*, gpointer data) noexcept {
  auto& bar = *static_cast<FindBar*>(data);
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  // Steps only when there is text, so Enter in an empty entry does nothing.
  if (text && text[0]) webkit_find_controller_search_next(finder(bar));
}

void on_previous(GtkWidget*, gpointer data) noexcept {
  auto& bar = *static_cast<FindBar*>(data);
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry));
  if (text && text[0]) webkit_find_controller_search_previous(finder(bar));
}

void close_bar(GtkWidget* bar_widget, FindBar& bar) {
  webkit_find_controller_search_finish(finder(bar));
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_widget), FALSE);
  gtk_widget_grab_focus(GTK_WIDGET(bar.view));
}

// Returning TRUE keeps Enter and Escape from the entry's default handling; any other key returns
// FALSE and is typed as usual.
gboolean on_entry_key(GtkWidget* entry, GdkEventKey* event, gpointer data) noexcept {
  auto& bar = *static_cast<FindBar*>(data);
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    shift ? on_previous(entry, data) : on_next(entry, data);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Escape) {
    // The entry sits in a row inside the bar, so the bar is found as its search-bar ancestor.
    close_bar(gtk_widget_get_ancestor(entry, GTK_TYPE_SEARCH_BAR), bar);
    return TRUE;
  }
  return FALSE;
}

// The controller outlives no bar: these are connected to the bar's widget.
void on_counted(WebKitFindController*, guint matches, gpointer bar_widget) noexcept {
  FindBar* bar = find_bar_of(GTK_WIDGET(bar_widget));
  if (!bar) return;
  // For example, 0 gives "0 matches", 1 gives "1 match" and 42 gives "42 matches"; at 1000 or
  // above the text becomes "more than 1000 matches".
  std::string text = matches == 1 ? "1 match" : std::to_string(matches) + " matches";
  if (matches >= kMaxCounted) text = "more than " + std::to_string(kMaxCounted) + " matches";
  gtk_label_set_text(GTK_LABEL(bar->count), text.c_str());
}

// Overwrites the count label when the text has no match in the page.
void on_not_found(WebKitFindController*, gpointer bar_widget) noexcept {
  if (FindBar* bar = find_bar_of(GTK_WIDGET(bar_widget))) {
    gtk_label_set_text(GTK_LABEL(bar->count), "No matches");
  }
}

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  return button;
}

}  // namespace

GtkWidget* make_find_bar(WebKitWebView* view) {
  GtkWidget* bar_widget = gtk_search_bar_new();
  // Freed by the destroy notify below when the widget's data goes, so the handlers that get `bar`
  // directly must not outlive the widget.
  auto* bar = new FindBar{view, gtk_search_entry_new(), gtk_label_new("")};
  g_object_set_data_full(G_OBJECT(bar_widget), "quorvane-find-bar", bar,
                         [](gpointer data) { delete static_cast<FindBar*>(data); });

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_entry_set_width_chars(GTK_ENTRY(bar->entry), 30);
  gtk_entry_set_placeholder_text(GTK_ENTRY(bar->entry), "Find in page");
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match (Enter)");
  gtk_box_pack_start(GTK_BOX(row), bar->entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), bar->count, FALSE, FALSE, 6);
  gtk_container_add(GTK_CONTAINER(bar_widget), row);
  // The entry is not the bar's direct child, so the bar is told which entry is its own.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_widget), GTK_ENTRY(bar->entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_widget), TRUE);

  g_signal_connect(bar->entry, "search-changed", G_CALLBACK(on_search_changed), bar);
  g_signal_connect(bar->entry, "key-press-event", G_CALLBACK(on_entry_key), bar);
  g_signal_connect(next, "clicked", G_CALLBACK(on_next), bar);
  g_signal_connect(previous, "clicked", G_CALLBACK(on_previous), bar);
  WebKitFindController* controller = webkit_web_view_get_find_controller(view);
  // Tied to bar_widget, so these handlers stop once the widget is gone even though the view's
  // controller lives on.
  g_signal_connect_object(controller, "counted-matches", G_CALLBACK(on_counted), bar_widget,
                          static_cast<GConnectFlags>(0));
  g_signal_connect_object(controller, "failed-to-find-text", G_CALLBACK(on_not_found), bar_widget,
                          static_cast<GConnectFlags>(0));
  // Left out of the window's first show: its buttons' icons would be looked
  // up and decoded before the window maps, for a bar most runs never open.
  gtk_widget_set_no_show_all(bar_widget, TRUE);
  return bar_widget;
}

void open_find_bar(GtkWidget* bar_widget) {
  FindBar* bar = find_bar_of(bar_widget);
  if (!bar) return;
  // The first opening lifts no-show-all and shows the children; later openings only switch search
  // mode back on.
  if (!gtk_widget_get_visible(bar_widget)) {
    gtk_widget_set_no_show_all(bar_widget, FALSE);
    gtk_widget_show_all(bar_widget);
  }
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_widget), TRUE);
  // Realized now, not at the next frame: keys typed right after Ctrl+F may
  // be handled before that frame (after a busy moment of the main thread),
  // and a focus widget that is not realized drops them.
  gtk_widget_realize(bar->entry);
  gtk_widget_grab_focus(bar->entry);
  // Selecting the whole old word lets the next keystroke replace it.
  gtk_editable_select_region(GTK_EDITABLE(bar->entry), 0, -1);
}

}  // namespace quorvane::host
