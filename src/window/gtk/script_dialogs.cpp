#include "window/gtk/script_dialogs.hpp"

#include <string>

#include "gtk/gref.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

constexpr char kDialogsKey[] = "quorvane-script-dialogs";

// One view's dialogs: at most one is open, since the page waits on it.
class ScriptDialogs {
 public:
  explicit ScriptDialogs(GtkWindow* window) { g_weak_ref_init(&window_, window); }
  ~ScriptDialogs() {
    dismiss();
    g_weak_ref_clear(&window_);
  }
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  bool show(WebKitWebView* view, WebKitScriptDialog* dialog);
  // Answers as Escape would, and takes the dialog down.
  void dismiss() { answer(GTK_RESPONSE_CANCEL); }

 private:
  void answer(gint response);
  static void on_response(GtkDialog* dialog, gint response, gpointer self) noexcept;
  static void on_destroyed(GtkWidget* dialog, gpointer self) noexcept;

  GWeakRef window_;
  GtkWidget* shown_ = nullptr;  // owned by GTK
  GtkWidget* entry_ = nullptr;  // a prompt's answer
  GPtr<WebKitScriptDialog> asked_;
};

// The site as browsers name it in these dialogs: its host, and its port
// when that is not the scheme's own ("127.0.0.1:8080"); empty for a page
// of no host (a file, a data: document).
std::string site_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const GPtr<WebKitSecurityOrigin> origin(uri ? webkit_security_origin_new_for_uri(uri) : nullptr);
  const char* host = origin ? webkit_security_origin_get_host(origin.get()) : nullptr;
  if (!host || !*host) return "";
  std::string site = host;
  if (const guint16 port = webkit_security_origin_get_port(origin.get())) {
    site += ":" + std::to_string(port);
  }
  return bound_page_text(site, PageText::site);
}

// A label's text may be longer than a line: it wraps, inside words too.
void wrap_labels(GtkWidget* area) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* link = children; link; link = link->next) {
    if (!GTK_IS_LABEL(link->data)) continue;
    gtk_label_set_line_wrap(GTK_LABEL(link->data), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(link->data), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(link->data),
                                  static_cast<gint>(text_bound(PageText::dialog_message).columns));
  }
  g_list_free(children);
}

bool ScriptDialogs::show(WebKitWebView* view, WebKitScriptDialog* dialog) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return false;  // the close guard's
  dismiss();  // one at a time; the page cannot ask twice at once anyway
  const auto window = GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&window_)));
  const std::string site = site_of(view);
  const std::string heading = site.empty() ? "This page says" : site + " says";
  const std::string message =
      bound_page_text(webkit_script_dialog_get_message(dialog), PageText::dialog_message);

  GtkWidget* widget = gtk_message_dialog_new(
      window.get(), GTK_DIALOG_DESTROY_WITH_PARENT,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s", heading.c_str());
  // Not modal: a modal dialog's grab would make GTK drop the window's close
  // request.
  gtk_window_set_title(GTK_WINDOW(widget), heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", message.c_str());
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  wrap_labels(area);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry_ = gtk_entry_new();
    const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(entry_),
                       bound_page_text(proposed ? proposed : "", PageText::prompt_answer).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
    gtk_box_pack_start(GTK_BOX(area), entry_, FALSE, FALSE, 0);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(widget), "_Cancel", GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(widget), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  g_signal_connect(widget, "response", G_CALLBACK(on_response), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroyed), this);
  shown_ = widget;
  asked_ = GPtr<WebKitScriptDialog>(webkit_script_dialog_ref(dialog));
  gtk_widget_show_all(widget);
  gtk_window_present(GTK_WINDOW(widget));
  return true;
}

void ScriptDialogs::answer(gint response) {
  if (asked_) {
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(asked_.get())) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(asked_.get(), ok);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Without an answer set, the page's prompt() returns null.
        if (ok && entry_) {
          webkit_script_dialog_prompt_set_text(asked_.get(), gtk_entry_get_text(GTK_ENTRY(entry_)));
        }
        break;
      default:
        break;
    }
    webkit_script_dialog_close(asked_.get());
    asked_.reset();
  }
  if (GtkWidget* dialog = std::exchange(shown_, nullptr)) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
  }
  entry_ = nullptr;
}

void ScriptDialogs::on_response(GtkDialog*, gint response, gpointer self) noexcept {
  // Escape and the close control answer GTK_RESPONSE_DELETE_EVENT: as Cancel.
  static_cast<ScriptDialogs*>(self)->answer(response);
}

void ScriptDialogs::on_destroyed(GtkWidget*, gpointer self) noexcept {
  // Gone with its window: the page hears Cancel.
  auto* dialogs = static_cast<ScriptDialogs*>(self);
  dialogs->shown_ = nullptr;
  dialogs->answer(GTK_RESPONSE_CANCEL);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self) noexcept {
  try {
    return static_cast<ScriptDialogs*>(self)->show(view, dialog);
  } catch (...) {
    // Not shown: answered at once, as Cancel, rather than by the engine.
    webkit_script_dialog_close(dialog);
    return TRUE;
  }
}

void forget(gpointer dialogs) { delete static_cast<ScriptDialogs*>(dialogs); }

}  // namespace

void guard_script_dialogs(GtkWindow* window, WebKitWebView* view) {
  auto* dialogs = new ScriptDialogs(window);
  // The view owns the dialogs' state; the state goes with it.
  g_object_set_data_full(G_OBJECT(view), kDialogsKey, dialogs, forget);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), dialogs);
}

void dismiss_script_dialog(WebKitWebView* view) {
  if (auto* dialogs = static_cast<ScriptDialogs*>(g_object_get_data(G_OBJECT(view), kDialogsKey))) {
    dialogs->dismiss();
  }
}

}  // namespace quorvane::host
