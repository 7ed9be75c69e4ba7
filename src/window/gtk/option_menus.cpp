#include "window/gtk/option_menus.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtk/gref.hpp"
#include "window/gtk/option_rows.hpp"

namespace quorvane::host {
namespace {

// Lists this long or longer get a search field above them.
constexpr guint kSearchableFrom = 20;
// Sizes in logical pixels; the list scrolls beyond its height.
constexpr int kMostHeight = 420;
constexpr int kLeastHeight = 120;
constexpr int kLeastWidth = 160;
constexpr int kPopoverFrame = 80;  // the search field, the arrow and the margins
constexpr guint kFewRows = 12;     // measured to fit them exactly
constexpr int kPageRows = 10;      // what Page Up and Page Down move
// The time of the last button release the view took.
constexpr char kLastReleaseKey[] = "quorvane-last-release";

std::string folded(const char* text) { return GPtr<gchar>(g_utf8_casefold(text, -1)).get(); }

class OptionList {
 public:
  OptionList(WebKitWebView* view, WebKitOptionMenu* menu, const GdkRectangle& where);
  OptionList(const OptionList&) = delete;
  OptionList& operator=(const OptionList&) = delete;

 private:
  void show();
  GtkWidget* make_list();
  void show_rows(GRef<GtkTreeModel> rows);
  void search(const char* text);
  void move_cursor(int step);
  void choose(GtkTreePath* path);
  void choose_cursor();
  bool enabled(GtkTreeIter* iter) const;

  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self) noexcept;
  static gboolean on_view_focus_out(GtkWidget* view, GdkEvent* event, gpointer self) noexcept;
  static gboolean on_view_release(GtkWidget* view, GdkEvent* event, gpointer self) noexcept;
  static gboolean on_released(gpointer self) noexcept;
  static void on_search_changed(GtkSearchEntry* entry, gpointer self) noexcept;
  static void on_row_activated(GtkTreeView* tree, GtkTreePath* path, GtkTreeViewColumn* column,
                               gpointer self) noexcept;
  static gboolean may_select(GtkTreeSelection* selection, GtkTreeModel* model, GtkTreePath* path,
                             gboolean selected, gpointer self) noexcept;
  static void on_popover_closed(GtkPopover* popover, gpointer self) noexcept;
  static void on_menu_close(WebKitOptionMenu* menu, gpointer self) noexcept;
  static void on_destroy(GtkWidget* popover, gpointer self) noexcept;

  GRef<WebKitOptionMenu> menu_;
  WebKitWebView* view_;
  GtkWidget* popover_;  // owned by GTK; this object dies with it
  GtkWidget* search_ = nullptr;
  GtkTreeView* list_ = nullptr;
  GRef<GtkTreeModel> rows_;        // what the list shows now
  std::vector<std::string> keys_;  // each label case-folded, made at the first search
  std::string searched_;           // the search field's text the list shows
  bool closed_ = false;            // the engine knows the menu is closed
  guint showing_ = 0;              // the idle that shows the list
};

OptionList::OptionList(WebKitWebView* view, WebKitOptionMenu* menu, const GdkRectangle& where)
    : menu_(GRef<WebKitOptionMenu>::retain(menu)), view_(view) {
  const guint count = webkit_option_menu_get_n_items(menu);
  popover_ = gtk_popover_new(GTK_WIDGET(view));
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &where);
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  if (count >= kSearchableFrom) {
    search_ = gtk_search_entry_new();
    gtk_box_pack_start(GTK_BOX(box), search_, FALSE, FALSE, 0);
    g_signal_connect(search_, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(search_, "key-press-event", G_CALLBACK(on_key), this);
  }
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  // As tall as the list, within the room above or below the element; a
  // long list takes all of it without measuring itself.
  const int room =
      std::max(where.y, gtk_widget_get_allocated_height(GTK_WIDGET(view)) - where.y - where.height);
  const int height = std::clamp(room - kPopoverFrame, kLeastHeight, kMostHeight);
  const int width = std::max(where.width, kLeastWidth);
  if (count > kFewRows) {
    gtk_widget_set_size_request(scrolled, width, height);
  } else {
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), height);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_widget_set_size_request(scrolled, width, -1);
  }
  gtk_container_add(GTK_CONTAINER(scrolled), make_list());
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(popover_), box);

  g_signal_connect(menu, "close", G_CALLBACK(on_menu_close), this);
  g_signal_connect(view, "focus-out-event", G_CALLBACK(on_view_focus_out), this);
  g_signal_connect(popover_, "closed", G_CALLBACK(on_popover_closed), this);
  g_signal_connect(popover_, "destroy", G_CALLBACK(on_destroy), this);
  show_rows(GRef<GtkTreeModel>::adopt(option_rows_new(menu, {}, true)));
  gtk_widget_show_all(box);
  // A click opened the menu, and its release is still to come: the list
  // shows after it, else it would take the release for a click beside it.
  const GdkEvent* trigger = webkit_option_menu_get_event(menu);
  const auto released = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kLastReleaseKey));
  if (trigger && trigger->type == GDK_BUTTON_PRESS && released < trigger->button.time) {
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_release), this);
    return;
  }
  show();
}

void OptionList::show() {
  gtk_popover_popup(GTK_POPOVER(popover_));
  const guint count = webkit_option_menu_get_n_items(menu_.get());
  for (guint i = 0; i < count; ++i) {
    if (!webkit_option_menu_item_is_selected(webkit_option_menu_get_item(menu_.get(), i))) continue;
    const GPtr<GtkTreePath> path(gtk_tree_path_new_from_indices(static_cast<gint>(i), -1));
    gtk_tree_view_set_cursor(list_, path.get(), nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(list_, path.get(), nullptr, TRUE, 0.5, 0);
    break;
  }
  gtk_widget_grab_focus(search_ ? search_ : GTK_WIDGET(list_));
}

GtkWidget* OptionList::make_list() {
  GtkWidget* widget = gtk_tree_view_new();
  list_ = GTK_TREE_VIEW(widget);
  gtk_tree_view_set_headers_visible(list_, FALSE);
  // Typing goes to the search field; the list's own search is a window of
  // its own.
  gtk_tree_view_set_enable_search(list_, FALSE);
  gtk_tree_view_set_activate_on_single_click(list_, TRUE);
  gtk_tree_view_set_hover_selection(list_, TRUE);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
      nullptr, cell, "text", kOptionLabel, "sensitive", kOptionEnabled, "weight", kOptionWeight,
      "xpad", kOptionIndent, nullptr);
  // Every row as high as the first: the list measures no other, which is
  // what lets it show any number of them at once.
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(list_, column);
  gtk_tree_view_set_fixed_height_mode(list_, TRUE);
  if (option_rows_have_tooltips(menu_.get()))
    gtk_tree_view_set_tooltip_column(list_, kOptionTooltip);
  gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(list_), may_select, this,
                                         nullptr);
  g_signal_connect(widget, "row-activated", G_CALLBACK(on_row_activated), this);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key), this);
  return widget;
}

void OptionList::show_rows(GRef<GtkTreeModel> rows) {
  rows_ = std::move(rows);
  gtk_tree_view_set_model(list_, rows_.get());
}

void OptionList::search(const char* text) {
  searched_ = text;
  const std::string needle = folded(text);
  const guint count = webkit_option_menu_get_n_items(menu_.get());
  if (needle.empty()) {
    show_rows(GRef<GtkTreeModel>::adopt(option_rows_new(menu_.get(), {}, true)));
  } else {
    if (keys_.empty()) {
      keys_.reserve(count);
      for (guint i = 0; i < count; ++i)
        keys_.push_back(folded(option_label(menu_.get(), i).c_str()));
    }
    std::vector<guint> shown;
    for (guint i = 0; i < keys_.size(); ++i) {
      if (keys_[i].find(needle) != std::string::npos) shown.push_back(i);
    }
    show_rows(GRef<GtkTreeModel>::adopt(option_rows_new(menu_.get(), std::move(shown), false)));
  }
  move_cursor(0);
}

bool OptionList::enabled(GtkTreeIter* iter) const {
  gboolean enabled = FALSE;
  gtk_tree_model_get(rows_.get(), iter, kOptionEnabled, &enabled, -1);
  return enabled;
}

// To the enabled row `step` rows away, or the nearest one past it.
void OptionList::move_cursor(int step) {
  const gint rows = gtk_tree_model_iter_n_children(rows_.get(), nullptr);
  if (rows == 0) return;
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(list_, &cursor, nullptr);
  const GPtr<GtkTreePath> current(cursor);
  const gint at = current ? gtk_tree_path_get_indices(current.get())[0] : (step > 0 ? -1 : 0);
  const gint target = std::clamp(at + step, 0, rows - 1);
  const gint ahead = step >= 0 ? 1 : -1;
  for (const gint way : {ahead, -ahead}) {
    GtkTreeIter iter;
    for (gint row = target; row >= 0 && row < rows; row += way) {
      if (!gtk_tree_model_iter_nth_child(rows_.get(), &iter, nullptr, row) || !enabled(&iter)) {
        continue;
      }
      const GPtr<GtkTreePath> path(gtk_tree_path_new_from_indices(row, -1));
      gtk_tree_view_set_cursor(list_, path.get(), nullptr, FALSE);
      gtk_tree_view_scroll_to_cell(list_, path.get(), nullptr, FALSE, 0, 0);
      return;
    }
  }
}

void OptionList::choose(GtkTreePath* path) {
  GtkTreeIter iter;
  if (closed_ || !gtk_tree_model_get_iter(rows_.get(), &iter, path) || !enabled(&iter)) return;
  closed_ = true;
  webkit_option_menu_activate_item(menu_.get(), option_rows_index(rows_.get(), &iter));
  // Emits "close", which takes the popover down.
  webkit_option_menu_close(menu_.get());
}

void OptionList::choose_cursor() {
  // Typed and chosen at once, faster than the field waits before it
  // searches: what was typed counts.
  if (search_ && searched_ != gtk_entry_get_text(GTK_ENTRY(search_))) {
    search(gtk_entry_get_text(GTK_ENTRY(search_)));
  }
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(list_, &cursor, nullptr);
  const GPtr<GtkTreePath> path(cursor);
  if (path) choose(path.get());
}

gboolean OptionList::on_key(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  auto* list = static_cast<OptionList*>(self);
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      list->move_cursor(-1);
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      list->move_cursor(1);
      return TRUE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      list->move_cursor(-kPageRows);
      return TRUE;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      list->move_cursor(kPageRows);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
      // A space is text in the search field.
      if (event->keyval == GDK_KEY_space && list->search_) return FALSE;
      list->choose_cursor();
      return TRUE;
    case GDK_KEY_Escape:
      gtk_popover_popdown(GTK_POPOVER(list->popover_));
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OptionList::on_view_focus_out(GtkWidget*, GdkEvent*, gpointer) noexcept {
  // The keyboard is the list's while it shows; the page must not hear of it,
  // since a <select> that loses the focus takes its list down.
  return TRUE;
}

gboolean OptionList::on_view_release(GtkWidget* view, GdkEvent*, gpointer self) noexcept {
  auto* list = static_cast<OptionList*>(self);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_view_release), self);
  if (!list->showing_) list->showing_ = g_idle_add(on_released, self);
  // Kept from the engine, as its own list would: a release on the page
  // while a menu is open takes the menu down.
  return TRUE;
}

gboolean OptionList::on_released(gpointer self) noexcept {
  auto* list = static_cast<OptionList*>(self);
  list->showing_ = 0;
  list->show();
  return G_SOURCE_REMOVE;
}

void OptionList::on_search_changed(GtkSearchEntry* entry, gpointer self) noexcept {
  try {
    static_cast<OptionList*>(self)->search(gtk_entry_get_text(GTK_ENTRY(entry)));
  } catch (...) {
    // The list stays as it was.
  }
}

void OptionList::on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*,
                                  gpointer self) noexcept {
  static_cast<OptionList*>(self)->choose(path);
}

gboolean OptionList::may_select(GtkTreeSelection*, GtkTreeModel* model, GtkTreePath* path, gboolean,
                                gpointer) noexcept {
  GtkTreeIter iter;
  gboolean enabled = FALSE;
  if (gtk_tree_model_get_iter(model, &iter, path)) {
    gtk_tree_model_get(model, &iter, kOptionEnabled, &enabled, -1);
  }
  return enabled;
}

void OptionList::on_popover_closed(GtkPopover*, gpointer self) noexcept {
  // Escape, or a click beside the list: the element keeps its value.
  auto* list = static_cast<OptionList*>(self);
  if (list->closed_) return;
  list->closed_ = true;
  webkit_option_menu_close(list->menu_.get());
}

void OptionList::on_menu_close(WebKitOptionMenu*, gpointer self) noexcept {
  // Chosen, dismissed, or taken back by the engine (the element went).
  auto* list = static_cast<OptionList*>(self);
  list->closed_ = true;
  gtk_widget_destroy(list->popover_);
}

void OptionList::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* list = static_cast<OptionList*>(self);
  g_signal_handlers_disconnect_by_data(list->menu_.get(), list);
  g_signal_handlers_disconnect_by_data(list->view_, list);
  if (list->showing_) g_source_remove(list->showing_);
  // Gone with its window: the engine still hears that the menu closed.
  if (!list->closed_) webkit_option_menu_close(list->menu_.get());
  delete list;
}

gboolean note_release(GtkWidget* view, GdkEventButton* event, gpointer) noexcept {
  g_object_set_data(G_OBJECT(view), kLastReleaseKey, GUINT_TO_POINTER(event->time));
  return FALSE;
}

gboolean on_show_option_menu(WebKitWebView* view, WebKitOptionMenu* menu, GdkEvent*,
                             GdkRectangle* where, gpointer) noexcept {
  try {
    new OptionList(view, menu, *where);
  } catch (...) {
    webkit_option_menu_close(menu);
  }
  // Handled in every case: the engine's own list is what froze.
  return TRUE;
}

}  // namespace

void guard_option_menus(WebKitWebView* view) {
  g_signal_connect(view, "show-option-menu", G_CALLBACK(on_show_option_menu), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(note_release), nullptr);
}

}  // namespace quorvane::host
