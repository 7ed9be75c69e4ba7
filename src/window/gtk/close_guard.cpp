#include "window/gtk/close_guard.hpp"

#include "gtk/gref.hpp"
#include "window/gtk/script_dialogs.hpp"

namespace quorvane::host {
namespace {

// How long a page may take to answer a close request before the window
// closes without it. A page that asks the user is waiting on the user, not
// on this.
constexpr guint kUnansweredCloseMs = 3000;

struct CloseGuard {
  GtkWindow* window;
  WebKitWebView* view;
  guint watchdog = 0;
  bool asking = false;         // the "Leave …?" question is up
  bool close_pending = false;  // the user asked to close; the page decides
  GtkWidget* question = nullptr;
  struct Question* answer = nullptr;  // the page's pending question
};

void stop_watchdog(CloseGuard& guard) {
  if (guard.watchdog) g_source_remove(guard.watchdog);
  guard.watchdog = 0;
}

gboolean on_unanswered(gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  guard.watchdog = 0;
  if (!guard.asking) gtk_widget_destroy(GTK_WIDGET(guard.window));
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  if (guard.asking) {
    gtk_window_present(GTK_WINDOW(guard.question));
    return TRUE;
  }
  guard.close_pending = true;
  if (!guard.watchdog) guard.watchdog = g_timeout_add(kUnansweredCloseMs, on_unanswered, &guard);
  // A page waiting on its alert, confirm or prompt could not run its
  // beforeunload handlers: the dialog is answered as Escape would.
  dismiss_script_dialog(guard.view);
  // The engine runs the page's beforeunload handlers; "close" follows unless
  // the page keeps it and the user chooses to stay. A page without handlers
  // closes at once, inside this call: the window and the guard are gone when
  // it returns, so nothing here may touch them after it.
  webkit_web_view_try_close(guard.view);
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  stop_watchdog(guard);
  gtk_widget_destroy(GTK_WIDGET(guard.window));
}

struct Question {
  CloseGuard* guard;
  GPtr<WebKitScriptDialog> dialog;
};

void release(Question* question, bool leave) {
  webkit_script_dialog_confirm_set_confirmed(question->dialog.get(), leave);
  webkit_script_dialog_close(question->dialog.get());
  delete question;
}

void on_answer(GtkDialog* dialog, gint response, gpointer data) noexcept {
  auto* question = static_cast<Question*>(data);
  CloseGuard& guard = *question->guard;
  const bool leave = response == GTK_RESPONSE_ACCEPT;
  release(question, leave);
  guard.asking = false;
  guard.question = nullptr;
  guard.answer = nullptr;
  if (!leave) guard.close_pending = false;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // While the window closes, the page's alerts and questions are answered
    // at once, as Escape would, as browsers do for a closing page (one that
    // asks again and again would keep it open). Else they are the script
    // dialogs' (script_dialogs.hpp).
    if (!guard.close_pending) return FALSE;
    webkit_script_dialog_close(dialog);
    return TRUE;
  }
  stop_watchdog(guard);
  // A window of its own, transient for the main one, answered with the
  // keyboard alone: Enter and Escape stay, nothing is lost by a stray key.
  const char* title = guard.close_pending ? "Leave Quorvane Organizer?" : "Leave this page?";
  GtkWidget* question = gtk_message_dialog_new(
      guard.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question),
                                           "Changes you made may not be saved.");
  gtk_dialog_add_button(GTK_DIALOG(question), "_Stay", GTK_RESPONSE_REJECT);
  GtkWidget* leave = gtk_dialog_add_button(GTK_DIALOG(question), "_Leave", GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(leave), "destructive-action");
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
  gtk_window_set_title(GTK_WINDOW(question), title);
  guard.answer = new Question{&guard, GPtr<WebKitScriptDialog>(webkit_script_dialog_ref(dialog))};
  g_signal_connect(question, "response", G_CALLBACK(on_answer), guard.answer);
  guard.asking = true;
  guard.question = question;
  gtk_widget_show_all(question);
  gtk_window_present(GTK_WINDOW(question));
  return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) noexcept {
  auto* guard = static_cast<CloseGuard*>(data);
  stop_watchdog(*guard);
  // The view may outlive its window for a moment: it must not call back.
  g_signal_handlers_disconnect_by_data(guard->view, guard);
  if (guard->answer) {
    g_signal_handlers_disconnect_by_data(guard->question, guard->answer);
    release(guard->answer, true);
  }
  delete guard;
}

}  // namespace

void guard_closing(GtkWindow* window, WebKitWebView* view) {
  auto* guard = new CloseGuard{window, view};
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), guard);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), guard);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), guard);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), guard);
}

}  // namespace quorvane::host
