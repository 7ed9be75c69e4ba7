#pragma once
// GTK file choosers shown without a parent window, so they are not modal for
// the program's window and any number can be open at once. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugins/dialog/dialog_service.hpp"

namespace quorvane::host::dialog {

struct ChooserSpec {
  DialogKind kind = DialogKind::open_file;
  std::optional<std::string> title;  // none: "Select Folder", "Open File", "Save File"
  std::vector<FileFilter> filters;
  std::optional<std::string> suggested_name;  // the save dialog's name field
  // A folder to start in, or a file to preselect (its folder for the save
  // dialog, whose name field then takes its base name). Raw path bytes;
  // relative paths are taken from the working directory.
  std::optional<std::string> default_path;
  bool multiple = false;  // not for save_file
};

// Called once, on the main thread: the confirmed items, empty when the user
// cancelled or closed the dialog.
using ChooserDone = std::function<void(std::vector<ChosenItem>)>;

// Shows the chooser and returns at once; `done` runs when the user closes it.
void show_file_chooser(const ChooserSpec& options, ChooserDone done);

}  // namespace quorvane::host::dialog
