#pragma once
// Message, question and confirmation boxes (GtkMessageDialog), without a
// parent window. Main thread only.

#include <functional>

#include "plugins/dialog/dialog_options.hpp"

namespace quorvane::host::dialog {

// Shows the box and returns at once. `done` runs once on the main thread:
// true for OK or Yes, false for Cancel, No, Escape or the close control.
void show_message_box(const MessageOptions& options, std::function<void(bool)> done);

}  // namespace quorvane::host::dialog
