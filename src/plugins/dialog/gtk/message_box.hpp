#pragma once
// Message, question and confirmation boxes (GtkMessageDialog), without a
// parent window. Main thread only.

#include <functional>
#include <optional>
#include <string>

namespace quorvane::host::dialog {

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageSpec {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> ok_label;      // replaces "_OK" or "_Yes"
  std::optional<std::string> cancel_label;  // replaces "_Cancel" or "_No"
};

// Shows the box and returns at once. `done` runs once on the main thread:
// true for OK or Yes, false for Cancel, No, Escape or the close control.
void show_message_box(const MessageSpec& options, std::function<void(bool)> done);

}  // namespace quorvane::host::dialog
