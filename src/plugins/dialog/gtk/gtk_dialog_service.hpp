#pragma once
// The dialog service the commands use, over GTK file choosers.

#include <memory>

#include "plugins/dialog/dialog_service.hpp"

namespace quorvane::host::dialog {

std::shared_ptr<DialogService> make_gtk_dialog_service();

}  // namespace quorvane::host::dialog
