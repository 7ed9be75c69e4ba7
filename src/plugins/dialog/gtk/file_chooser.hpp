#pragma once
// GTK file choosers shown without a parent window, so they are not modal for
// the program's window and any number can be open at once. Main thread only.

#include <functional>
#include <vector>

#include "plugins/dialog/dialog_options.hpp"

namespace quorvane::host::dialog {

// Called once, on the main thread: the confirmed items, empty when the user
// cancelled or closed the dialog.
using ChooserDone = std::function<void(std::vector<ChosenItem>)>;

// Shows the chooser and returns at once; `done` runs when the user closes it.
void show_file_chooser(const ChooserOptions& options, ChooserDone done);

}  // namespace quorvane::host::dialog
