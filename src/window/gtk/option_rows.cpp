#include "window/gtk/option_rows.hpp"

#include <string>
#include <utility>

#include "gtk/gref.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

constexpr int kGroupIndent = 18;

struct Rows {
  GRef<WebKitOptionMenu> menu;
  std::vector<guint> shown;
  bool all = true;
  bool grouped = false;  // the menu has group headings
  gint stamp = 0;

  guint count() const { return all ? webkit_option_menu_get_n_items(menu.get()) : shown.size(); }
  guint index(guint row) const { return all ? row : shown[row]; }
};

// The model's GObject type.
struct QuorvaneOptionRows {
  GObject parent;
  Rows* rows;
};
struct QuorvaneOptionRowsClass {
  GObjectClass parent;
};

void option_rows_model_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorvaneOptionRows, quorvane_option_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, option_rows_model_init))

void quorvane_option_rows_init(QuorvaneOptionRows* self) { self->rows = nullptr; }

void quorvane_option_rows_finalize(GObject* object) {
  delete reinterpret_cast<QuorvaneOptionRows*>(object)->rows;
  G_OBJECT_CLASS(quorvane_option_rows_parent_class)->finalize(object);
}

void quorvane_option_rows_class_init(QuorvaneOptionRowsClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorvane_option_rows_finalize;
}

Rows& rows_of(GtkTreeModel* model) { return *reinterpret_cast<QuorvaneOptionRows*>(model)->rows; }

bool set_iter(Rows& rows, GtkTreeIter* iter, guint row) {
  if (row >= rows.count()) {
    iter->stamp = 0;
    return false;
  }
  iter->stamp = rows.stamp;
  iter->user_data = GUINT_TO_POINTER(row);
  return true;
}

guint row_of(GtkTreeIter* iter) { return GPOINTER_TO_UINT(iter->user_data); }

GtkTreeModelFlags get_flags(GtkTreeModel*) {
  return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}

gint get_n_columns(GtkTreeModel*) { return kOptionColumns; }

GType get_column_type(GtkTreeModel*, gint column) {
  switch (column) {
    case kOptionEnabled:
      return G_TYPE_BOOLEAN;
    case kOptionWeight:
      return G_TYPE_INT;
    case kOptionIndent:
      return G_TYPE_UINT;
    default:
      return G_TYPE_STRING;
  }
}

gboolean get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
  if (gtk_tree_path_get_depth(path) != 1) return FALSE;
  const gint row = gtk_tree_path_get_indices(path)[0];
  return row >= 0 && set_iter(rows_of(model), iter, static_cast<guint>(row));
}

GtkTreePath* get_path(GtkTreeModel*, GtkTreeIter* iter) {
  return gtk_tree_path_new_from_indices(static_cast<gint>(row_of(iter)), -1);
}

void get_value(GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
  Rows& rows = rows_of(model);
  g_value_init(value, get_column_type(model, column));
  WebKitOptionMenuItem* item =
      webkit_option_menu_get_item(rows.menu.get(), rows.index(row_of(iter)));
  if (!item) return;
  const bool heading = webkit_option_menu_item_is_group_label(item);
  switch (column) {
    case kOptionLabel:
      g_value_take_string(
          value, g_strdup(option_label(rows.menu.get(), rows.index(row_of(iter))).c_str()));
      break;
    case kOptionEnabled:
      g_value_set_boolean(value, !heading && webkit_option_menu_item_is_enabled(item));
      break;
    case kOptionWeight:
      g_value_set_int(value, heading ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
      break;
    case kOptionIndent:
      g_value_set_uint(value,
                       rows.grouped && !heading && webkit_option_menu_item_is_group_child(item)
                           ? kGroupIndent
                           : 0);
      break;
    case kOptionTooltip: {
      const char* tooltip = webkit_option_menu_item_get_tooltip(item);
      if (tooltip && *tooltip) {
        const std::string text = bound_page_text(tooltip, PageText::tooltip);
        g_value_take_string(value, g_markup_escape_text(text.c_str(), -1));
      }
      break;
    }
    default:
      break;
  }
}

gboolean iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
  return set_iter(rows_of(model), iter, row_of(iter) + 1);
}

gboolean iter_previous(GtkTreeModel* model, GtkTreeIter* iter) {
  const guint row = row_of(iter);
  if (row == 0) {
    iter->stamp = 0;
    return FALSE;
  }
  return set_iter(rows_of(model), iter, row - 1);
}

gboolean iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
  return parent == nullptr && set_iter(rows_of(model), iter, 0);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

gint iter_n_children(GtkTreeModel* model, GtkTreeIter* iter) {
  return iter ? 0 : static_cast<gint>(rows_of(model).count());
}

gboolean iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
  return parent == nullptr && n >= 0 && set_iter(rows_of(model), iter, static_cast<guint>(n));
}

gboolean iter_parent(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) {
  iter->stamp = 0;
  return FALSE;
}

void option_rows_model_init(GtkTreeModelIface* iface) {
  iface->get_flags = get_flags;
  iface->get_n_columns = get_n_columns;
  iface->get_column_type = get_column_type;
  iface->get_iter = get_iter;
  iface->get_path = get_path;
  iface->get_value = get_value;
  iface->iter_next = iter_next;
  iface->iter_previous = iter_previous;
  iface->iter_children = iter_children;
  iface->iter_has_child = iter_has_child;
  iface->iter_n_children = iter_n_children;
  iface->iter_nth_child = iter_nth_child;
  iface->iter_parent = iter_parent;
}

bool has_headings(WebKitOptionMenu* menu) {
  const guint count = webkit_option_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    if (webkit_option_menu_item_is_group_label(webkit_option_menu_get_item(menu, i))) return true;
  }
  return false;
}

}  // namespace

GtkTreeModel* option_rows_new(WebKitOptionMenu* menu, std::vector<guint> shown, bool all) {
  auto* model =
      static_cast<QuorvaneOptionRows*>(g_object_new(quorvane_option_rows_get_type(), nullptr));
  static gint stamps = 0;
  model->rows = new Rows{GRef<WebKitOptionMenu>::retain(menu), std::move(shown), all,
                         has_headings(menu), ++stamps};
  return GTK_TREE_MODEL(model);
}

bool option_rows_have_tooltips(WebKitOptionMenu* menu) {
  const guint count = webkit_option_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    const char* tooltip = webkit_option_menu_item_get_tooltip(webkit_option_menu_get_item(menu, i));
    if (tooltip && *tooltip) return true;
  }
  return false;
}

std::string option_label(WebKitOptionMenu* menu, guint index) {
  WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, index);
  const char* label = item ? webkit_option_menu_item_get_label(item) : nullptr;
  return bound_page_text(label ? label : "", PageText::option_label);
}

guint option_rows_index(GtkTreeModel* model, GtkTreeIter* iter) {
  return rows_of(model).index(row_of(iter));
}

}  // namespace quorvane::host
