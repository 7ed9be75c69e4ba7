/*
 * Presents a WebKit option menu as a flat GtkTreeModel that reads each cell from the menu item
 * only when GTK asks for it. option_rows_new wraps the menu in a Rows record, which the GObject
 * owns and deletes in finalize, and every interface callback reaches it through rows_of. An
 * iterator stores only a row number, which Rows::index turns into a menu index: the same number,
 * or the matching entry of `shown` when the model lists a chosen subset. get_value picks the
 * column's reader from kColumns by column number, so that table must stay in OptionColumn order.
 */
#include "window/gtk/option_rows.hpp"

#include <array>
#include <string>
#include <utility>

#include "gtk/gref.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

// Pixels of left indent for an option inside a group, given only when the menu has headings at
// all.
constexpr int kGroupIndent = 18;

struct Rows {
  GRef<WebKitOptionMenu> menu;
  std::vector<guint> shown;
  // True: row n is menu item n and `shown` is never read; false: only the indices in `shown` are
  // rows, so an empty `shown` gives an empty list.
  bool all = true;
  bool grouped = false;  // the menu has group headings
  // Distinct for each model and copied into every valid iterator; set_iter writes 0 into an
  // invalid one.
  gint stamp = 0;

  // With all false and shown = {4, 9}, count is 2 and row 1 maps to menu item 9; index does no
  // bounds check, so it is given only rows that set_iter accepted.
  guint count() const { return all ? webkit_option_menu_get_n_items(menu.get()) : shown.size(); }
  guint index(guint row) const { return all ? row : shown[row]; }
};

// The model's GObject type.
struct QuorvaneOptionRows {
  GObject parent;
  // Set by option_rows_new right after construction and deleted in finalize; null until then.
  Rows* rows;
};
struct QuorvaneOptionRowsClass {
  GObjectClass parent;
};

void option_rows_model_init(GtkTreeModelIface* iface);

// Registers the GObject type and attaches the GtkTreeModel interface, whose functions
// option_rows_model_init fills in.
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

// The row number set_iter stored: a position in the list, not a menu index.
guint row_of(GtkTreeIter* iter) { return GPOINTER_TO_UINT(iter->user_data); }

// Points `iter` at `row`; when there is no such row (before the first, past
// the last), makes it invalid and says so.
gboolean set_iter(const Rows& rows, GtkTreeIter* iter, gint64 row) {
  // Widened to gint64 so that a step before row 0 or past the last row compares correctly; e.g.
  // iter_previous on row 0 asks for -1 and gets FALSE.
  if (row < 0 || row >= static_cast<gint64>(rows.count())) {
    iter->stamp = 0;
    return FALSE;
  }
  iter->stamp = rows.stamp;
  iter->user_data = GUINT_TO_POINTER(static_cast<guint>(row));
  return TRUE;
}

bool is_heading(WebKitOptionMenuItem* item) { return webkit_option_menu_item_is_group_label(item); }

bool has_tooltip(WebKitOptionMenuItem* item) {
  const char* tooltip = webkit_option_menu_item_get_tooltip(item);
  // A tooltip counts only when it is present and non-empty.
  return tooltip && *tooltip;
}

// Whether any of the menu's items is one that `wanted` picks.
bool any_item(WebKitOptionMenu* menu, bool (*wanted)(WebKitOptionMenuItem*)) {
  // Walks the whole menu, so its cost grows with the number of items.
  const guint count = webkit_option_menu_get_n_items(menu);
  for (guint i = 0; i < count; ++i) {
    if (wanted(webkit_option_menu_get_item(menu, i))) return true;
  }
  return false;
}

// One column: its type, and how a row reads it from the menu's item at
// `index`.
struct Column {
  OptionColumn column;
  GType type;
  // Fills `value`, which get_value has already initialised to `type`; `index` is the menu index,
  // not the row.
  void (*read)(const Rows& rows, guint index, WebKitOptionMenuItem* item, GValue* value);
};

constexpr std::array<Column, kOptionColumns> kColumns{{
    {kOptionLabel, G_TYPE_STRING,
     [](const Rows& rows, guint index, WebKitOptionMenuItem*, GValue* value) {
       // Goes through option_label, so every row's text passes bound_page_text; the copy is handed
       // over to the GValue.
       g_value_take_string(value, g_strdup(option_label(rows.menu.get(), index).c_str()));
     }},
    {kOptionEnabled, G_TYPE_BOOLEAN,
     [](const Rows&, guint, WebKitOptionMenuItem* item, GValue* value) {
       // A heading is never selectable, even when the engine reports it enabled.
       g_value_set_boolean(value, !is_heading(item) && webkit_option_menu_item_is_enabled(item));
     }},
    {kOptionWeight, G_TYPE_INT,
     [](const Rows&, guint, WebKitOptionMenuItem* item, GValue* value) {
       g_value_set_int(value, is_heading(item) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
     }},
    {kOptionIndent, G_TYPE_UINT,
     [](const Rows& rows, guint, WebKitOptionMenuItem* item, GValue* value) {
       const bool in_group = !is_heading(item) && webkit_option_menu_item_is_group_child(item);
       // Indents only when the menu has headings, so an ungrouped list stays flush.
       g_value_set_uint(value, rows.grouped && in_group ? kGroupIndent : 0);
     }},
    {kOptionTooltip, G_TYPE_STRING,
     [](const Rows&, guint, WebKitOptionMenuItem* item, GValue* value) {
       // With no tooltip the string stays unset, which is NULL in a freshly initialised string
       // GValue.
       if (!has_tooltip(item)) return;
       const std::string text =
           bound_page_text(webkit_option_menu_item_get_tooltip(item), PageText::tooltip);
       // Escaped because the column is used as markup; the bound is applied first, to the raw
       // text.
       g_value_take_string(value, g_markup_escape_text(text.c_str(), -1));
     }},
}};

// The table is looked up by column number.
constexpr bool in_column_order() {
  for (size_t i = 0; i < kColumns.size(); ++i) {
    if (kColumns[i].column != static_cast<OptionColumn>(i)) return false;
  }
  return true;
}
// Breaks the build if an entry moves, since get_value and get_column_type index kColumns by column
// number.
static_assert(in_column_order());

GtkTreeModelFlags get_flags(GtkTreeModel*) {
  // LIST_ONLY: no row has children; ITERS_PERSIST holds because an iterator is just a row number
  // and Rows never changes after creation.
  return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}

gint get_n_columns(GtkTreeModel*) { return kOptionColumns; }

GType get_column_type(GtkTreeModel*, gint column) {
  // An out-of-range column gives G_TYPE_INVALID, which get_value treats as nothing to read.
  if (column < 0 || column >= kOptionColumns) return G_TYPE_INVALID;
  return kColumns[static_cast<size_t>(column)].type;
}

gboolean get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
  // A flat list has only depth-1 paths; deeper ones find no row.
  if (gtk_tree_path_get_depth(path) != 1) return FALSE;
  return set_iter(rows_of(model), iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* get_path(GtkTreeModel*, GtkTreeIter* iter) {
  return gtk_tree_path_new_from_indices(static_cast<gint>(row_of(iter)), -1);
}

void get_value(GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
  const GType type = get_column_type(model, column);
  // For a bad column the GValue is left uninitialised.
  if (type == G_TYPE_INVALID) return;
  g_value_init(value, type);
  const Rows& rows = rows_of(model);
  const guint index = rows.index(row_of(iter));
  WebKitOptionMenuItem* item = webkit_option_menu_get_item(rows.menu.get(), index);
  // A missing item leaves the value at its type's default: NULL string, FALSE or 0.
  if (item) kColumns[static_cast<size_t>(column)].read(rows, index, item, value);
}

gboolean iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
  // gint64 keeps row + 1 from wrapping; past the last row set_iter invalidates the iterator and
  // returns FALSE.
  return set_iter(rows_of(model), iter, gint64{row_of(iter)} + 1);
}

gboolean iter_previous(GtkTreeModel* model, GtkTreeIter* iter) {
  return set_iter(rows_of(model), iter, gint64{row_of(iter)} - 1);
}

// A list: rows have neither children nor a parent.
gboolean iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
  // Only the root has children: the first row for a null parent, none for a row.
  return set_iter(rows_of(model), iter, parent ? -1 : 0);
}

gboolean iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
  return set_iter(rows_of(model), iter, parent ? -1 : n);
}

gboolean iter_parent(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter*) {
  // No row has a parent, so `iter` always ends up invalid.
  return set_iter(rows_of(model), iter, -1);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

gint iter_n_children(GtkTreeModel* model, GtkTreeIter* iter) {
  // A null iter stands for the root, whose children are all the rows; a row has none.
  return iter ? 0 : static_cast<gint>(rows_of(model).count());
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

}  // namespace

GtkTreeModel* option_rows_new(WebKitOptionMenu* menu, std::vector<guint> shown, bool all) {
  auto* model =
      static_cast<QuorvaneOptionRows*>(g_object_new(quorvane_option_rows_get_type(), nullptr));
  // A function-static counter hands each model the next stamp, so one model's iterators differ
  // from another's.
  static gint stamps = 0;
  // grouped comes from a scan of the whole menu, whatever `shown` holds, so indenting does not
  // change with the filter.
  model->rows = new Rows{GRef<WebKitOptionMenu>::retain(menu), std::move(shown), all,
                         any_item(menu, is_heading), ++stamps};
  return GTK_TREE_MODEL(model);
}

bool option_rows_have_tooltips(WebKitOptionMenu* menu) { return any_item(menu, has_tooltip); }

std::string option_label(WebKitOptionMenu* menu, guint index) {
  WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, index);
  // A missing item or label becomes an empty string, which still passes through the bound.
  const char* label = item ? webkit_option_menu_item_get_label(item) : nullptr;
  return bound_page_text(label ? label : "", PageText::option_label);
}

guint option_rows_index(GtkTreeModel* model, GtkTreeIter* iter) {
  // Turns the iterator's row into the index to use with the menu's own calls.
  return rows_of(model).index(row_of(iter));
}

}  // namespace quorvane::host
