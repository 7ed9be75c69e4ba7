/*
 * Builds a parentless GtkMessageDialog, adds its buttons by response code and ties a heap BoxState
 * to its response signal. on_response reports whether OK or Yes was chosen and destroys the
 * widget, which disconnects the handler; its destroy notify then frees the state, answering false
 * if nothing answered yet, so done runs once.
 */
#include "plugins/dialog/gtk/message_box.hpp"

#include <gtk/gtk.h>

namespace quorvane::host::dialog {
namespace {

struct BoxState {
  std::function<void(bool)> done;

  void finish(bool accepted) {
    if (!done) return;
    // Moving done out and clearing it before the call makes a second finish a no-op.
    auto call = std::move(done);
    done = nullptr;
    call(accepted);
  }
};

void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  try {
    static_cast<BoxState*>(data)->finish(response == GTK_RESPONSE_OK ||
                                         response == GTK_RESPONSE_YES);
  } catch (...) {
  }
  // Destroying the widget also disconnects the handler, which frees the BoxState through
  // destroy_state.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void destroy_state(gpointer data, GClosure*) noexcept {
  auto* state = static_cast<BoxState*>(data);
  try {
    // This answers only when the widget goes away without a response; after on_response, done is
    // empty and this does nothing.
    state->finish(false);
  } catch (...) {
  }
  delete state;
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void add_buttons(GtkDialog* dialog, const MessageOptions& options) {
  const auto label = [](const std::optional<std::string>& custom, const char* standard) {
    return custom ? custom->c_str() : standard;
  };
  switch (options.buttons) {
    case MessageButtons::ok:
      gtk_dialog_add_button(dialog, label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
      break;
    case MessageButtons::ok_cancel:
      // The refusing button is added first, and the default response makes Enter pick the
      // accepting one.
      gtk_dialog_add_button(dialog, label(options.cancel_label, "_Cancel"), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dialog, label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
      break;
    case MessageButtons::yes_no:
      gtk_dialog_add_button(dialog, label(options.cancel_label, "_No"), GTK_RESPONSE_NO);
      gtk_dialog_add_button(dialog, label(options.ok_label, "_Yes"), GTK_RESPONSE_YES);
      gtk_dialog_set_default_response(dialog, GTK_RESPONSE_YES);
      break;
  }
}

}  // namespace

void show_message_box(const MessageOptions& options, std::function<void(bool)> done) {
  // GTK_BUTTONS_NONE leaves every button to add_buttons; the message goes through "%s", so percent
  // signs in it are shown rather than read as format directives.
  GtkWidget* widget = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(options.kind),
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(widget), options.title->c_str());
  add_buttons(GTK_DIALOG(widget), options);
  g_signal_connect_data(widget, "response", G_CALLBACK(on_response), new BoxState{std::move(done)},
                        destroy_state, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quorvane::host::dialog
