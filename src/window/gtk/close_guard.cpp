#include "window/gtk/close_guard.hpp"

#include <memory>
#include <utility>

#include "gtk/gref.hpp"
#include "window/gtk/script_dialogs.hpp"

namespace quorvane::host {
namespace {

// How long a page may take to come back to its event loop and answer a
// close request before the window closes without it. A page that asks the
// user is waiting on the user, not on this.
constexpr guint kUnansweredCloseMs = 3000;
// The world of the guard's empty scripts: the page sees nothing of them.
constexpr char kGuardWorld[] = "quorvane-close-guard";

// Closing goes in three steps, because the engine gives a page only 50 ms
// to answer webkit_web_view_try_close and then closes it unasked, which a
// page still returning from an alert, or any page on a busy machine, can
// miss:
//  1. the page's process is sent an empty script; its answer says the
//     process is back to reading its messages (an alert of the page's, which
//     the close answered as Escape, has returned);
//  2. then try_close, and another empty script after it, whose answer comes
//     only once the page has run its beforeunload handlers and asked its
//     question, if any;
//  3. a "close" from the engine before that answer is held until it comes:
//     with a question up it was the engine's clock, and the user decides.
struct CloseGuard {
  GtkWindow* window;
  WebKitWebView* view;
  std::string leave_program;  // "Leave <product>?"
  guint watchdog = 0;
  bool asking = false;           // the "Leave …?" question is up
  bool close_pending = false;    // the user asked to close; the page decides
  bool reaching_page = false;    // step 1 under way
  bool awaiting_answer = false;  // step 2 under way
  bool engine_closed = false;    // the engine said "close" during step 2
  bool asked_again = false;      // the user asked to close again during step 2
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  GtkWidget* question = nullptr;
  struct Question* answer = nullptr;  // the page's pending question
};

void stop_watchdog(CloseGuard& guard) {
  if (guard.watchdog) g_source_remove(guard.watchdog);
  guard.watchdog = 0;
}

// The window goes, and the guard with it: nothing may touch the guard after.
void close_window(CloseGuard& guard) { gtk_widget_destroy(GTK_WIDGET(guard.window)); }

gboolean on_unanswered(gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  guard.watchdog = 0;
  if (!guard.asking) close_window(guard);
  return G_SOURCE_REMOVE;
}

// Sends the guard's empty script; `answered` runs with the guard once the
// page's process has run it (or could not: a crashed page answers an error).
void reach_page(CloseGuard& guard, void (*answered)(CloseGuard&)) {
  struct Reach {
    CloseGuard* guard;
    void (*answered)(CloseGuard&);
  };
  webkit_web_view_evaluate_javascript(
      guard.view, "0", -1, kGuardWorld, nullptr, guard.cancellable.get(),
      [](GObject* view, GAsyncResult* result, gpointer data) noexcept {
        const std::unique_ptr<Reach> reach(static_cast<Reach*>(data));
        GPtr<GError> error;
        const auto value = GRef<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // guard gone
        reach->answered(*reach->guard);
      },
      new Reach{&guard, answered});
}

void on_page_back(CloseGuard& guard);

// Step 3: the page has handled the close request.
void on_page_answered(CloseGuard& guard) {
  guard.awaiting_answer = false;
  if (!guard.close_pending || guard.asking) return;  // the user stayed, or decides
  if (guard.engine_closed) {
    close_window(guard);
  } else if (std::exchange(guard.asked_again, false)) {
    on_page_back(guard);  // it is: it just answered
  }
}

// Step 2.
void on_page_back(CloseGuard& guard) {
  guard.reaching_page = false;
  if (!guard.close_pending) return;
  guard.awaiting_answer = true;
  guard.engine_closed = false;
  guard.asked_again = false;
  // A page without handlers (or without a process) closes inside this call.
  webkit_web_view_try_close(guard.view);
  if (guard.engine_closed) {
    close_window(guard);
    return;
  }
  reach_page(guard, on_page_answered);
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
  // Step 1, once for any number of requests while it goes.
  if (guard.awaiting_answer) {
    guard.asked_again = true;
  } else if (!guard.reaching_page) {
    guard.reaching_page = true;
    reach_page(guard, on_page_back);
  }
  return TRUE;
}

void on_view_close(WebKitWebView*, gpointer data) noexcept {
  auto& guard = *static_cast<CloseGuard*>(data);
  if (guard.awaiting_answer) {
    // The page's answer, or the engine's clock: told apart once the page
    // has handled the request (on_page_answered, or after try_close returns).
    guard.engine_closed = true;
    return;
  }
  stop_watchdog(guard);
  close_window(guard);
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
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (!leave) {
    guard.close_pending = false;
    guard.engine_closed = false;
  } else if (guard.close_pending && guard.engine_closed) {
    // The engine's clock closed the page before it asked; it says no more.
    close_window(guard);
  }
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
  const char* title = guard.close_pending ? guard.leave_program.c_str() : "Leave this page?";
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
  g_cancellable_cancel(guard->cancellable.get());
  // The view may outlive its window for a moment: it must not call back.
  g_signal_handlers_disconnect_by_data(guard->view, guard);
  if (guard->answer) {
    g_signal_handlers_disconnect_by_data(guard->question, guard->answer);
    release(guard->answer, true);
  }
  delete guard;
}

}  // namespace

void guard_closing(GtkWindow* window, WebKitWebView* view, const std::string& product) {
  auto* guard = new CloseGuard{window, view, "Leave " + product + "?"};
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), guard);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), guard);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), guard);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), guard);
}

}  // namespace quorvane::host
