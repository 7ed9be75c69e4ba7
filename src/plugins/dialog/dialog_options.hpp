#pragma once
// What a page asks of a dialog: plain data, read from its options by
// plugin_options and shown by the GTK message box and file chooser.

#include <optional>
#include <string>
#include <vector>

#include "plugins/dialog/dialog_service.hpp"

namespace quorvane::host::dialog {

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> ok_label;      // replaces "_OK" or "_Yes"
  std::optional<std::string> cancel_label;  // replaces "_Cancel" or "_No"
};

struct ChooserOptions {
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

}  // namespace quorvane::host::dialog
