#pragma once
// The rows of a <select>'s list as a tree model that reads each one from the
// engine's menu only when the list draws it: opening a list of 200,000
// options copies none of them. Each row's text is bounded as it is read.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace quorvane::host {

enum OptionColumn {
  kOptionLabel,    // string
  kOptionEnabled,  // boolean: neither disabled nor a group's heading
  kOptionWeight,   // int: bold for a group's heading
  kOptionIndent,   // uint: pixels, for the options of a group
  kOptionTooltip,  // string, markup: the option's title, escaped
  kOptionColumns
};

// The menu's items at `shown` (indices into the menu, in order), or all of
// them when `shown` is empty and `all` is true. A new reference.
GtkTreeModel* option_rows_new(WebKitOptionMenu* menu, std::vector<guint> shown, bool all);

// The text a row shows for the menu's item at `index`.
std::string option_label(WebKitOptionMenu* menu, guint index);

// Whether any of the menu's items has a title to show when pointed at.
bool option_rows_have_tooltips(WebKitOptionMenu* menu);

// The menu index of the row at `iter`.
guint option_rows_index(GtkTreeModel* rows, GtkTreeIter* iter);

}  // namespace quorvane::host
