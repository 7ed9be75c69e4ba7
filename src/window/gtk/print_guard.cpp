#include "window/gtk/print_guard.hpp"

#include <gtk/gtkunixprint.h>

#include <utility>
#include <vector>

#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

// What the engine lays out itself, as with its own dialog: GTK only offers
// these choices and hands them over in the settings.
constexpr auto kEngineCapabilities = static_cast<GtkPrintCapabilities>(
    GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
    GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_COPIES |
    GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE);

class PrintGuard {
 public:
  explicit PrintGuard(GtkWindow* window) { g_weak_ref_init(&window_, window); }
  ~PrintGuard();
  PrintGuard(const PrintGuard&) = delete;
  PrintGuard& operator=(const PrintGuard&) = delete;

  static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation,
                           gpointer self) noexcept;
  static void release(gpointer self, GClosure*) noexcept { delete static_cast<PrintGuard*>(self); }

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self) noexcept;
  static void on_dialog_destroyed(GtkWidget* dialog, gpointer self) noexcept;
  static void on_finished(WebKitPrintOperation* operation, gpointer self) noexcept;

  void show_dialog(WebKitPrintOperation* operation);
  void print(GtkPrintUnixDialog* dialog);

  GWeakRef window_;                   // the view's window; the guard may outlive it
  GtkWidget* dialog_ = nullptr;       // the open dialog, owned by GTK
  GRef<WebKitPrintOperation> asked_;  // the request the open dialog answers
  // Confirmed requests, kept until the engine has drawn their pages.
  std::vector<GRef<WebKitPrintOperation>> printing_;
};

PrintGuard::~PrintGuard() {
  if (dialog_) {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
  }
  for (const auto& operation : printing_)
    g_signal_handlers_disconnect_by_data(operation.get(), this);
  g_weak_ref_clear(&window_);
}

gboolean PrintGuard::on_print(WebKitWebView*, WebKitPrintOperation* operation,
                              gpointer self) noexcept {
  try {
    static_cast<PrintGuard*>(self)->show_dialog(operation);
  } catch (...) {
    // Nothing is shown; the page goes on.
  }
  // Handled in every case, so that the engine never runs its own dialog
  // (modal, in a main loop of its own).
  return TRUE;
}

void PrintGuard::show_dialog(WebKitPrintOperation* operation) {
  // A page calling print() again (on a timer, say) must not pile dialogs up
  // over the window: while one is open, further requests are dropped.
  if (dialog_) return;
  const auto window = GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&window_)));
  if (!window) return;

  GtkWidget* widget = gtk_print_unix_dialog_new(nullptr, window.get());
  GtkPrintUnixDialog* dialog = GTK_PRINT_UNIX_DIALOG(widget);
  // Not modal: a modal dialog's grab would make GTK drop the window's close
  // request. Destroyed with its window, so closing the window ends it too.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(dialog, kEngineCapabilities);
  // The dialog always starts from settings of its own: GTK's print-to-file
  // backend has crashed on a dialog without any.
  auto settings =
      GRef<GtkPrintSettings>::retain(webkit_print_operation_get_print_settings(operation));
  if (!settings) settings = GRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
  gtk_print_unix_dialog_set_settings(dialog, settings.get());
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(dialog, setup);
  }
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);

  g_signal_connect(widget, "response", G_CALLBACK(on_response), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_dialog_destroyed), this);
  dialog_ = widget;
  asked_ = GRef<WebKitPrintOperation>::retain(operation);
  gtk_window_present(GTK_WINDOW(widget));
}

void PrintGuard::on_response(GtkDialog* dialog, gint response, gpointer self) noexcept {
  try {
    if (response == GTK_RESPONSE_OK) {
      static_cast<PrintGuard*>(self)->print(GTK_PRINT_UNIX_DIALOG(dialog));
    }
  } catch (...) {
    // Nothing is printed; the dialog goes all the same.
  }
  // Escape and the close control answer too (GTK_RESPONSE_DELETE_EVENT).
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void PrintGuard::print(GtkPrintUnixDialog* dialog) {
  GRef<WebKitPrintOperation> operation = std::exchange(asked_, {});
  if (!operation) return;
  // The printer, file and options chosen; the settings carry them all.
  const auto settings = GRef<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(dialog));
  webkit_print_operation_set_print_settings(operation.get(), settings.get());
  if (GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog)) {
    webkit_print_operation_set_page_setup(operation.get(), setup);
  }
  printing_.push_back(operation);
  g_signal_connect(operation.get(), "finished", G_CALLBACK(on_finished), this);
  // The whole page is printed, also when a frame of it asked: the API
  // offers no way to print one frame.
  webkit_print_operation_print(operation.get());
}

void PrintGuard::on_dialog_destroyed(GtkWidget*, gpointer self) noexcept {
  // Answered, cancelled or gone with the window: the page may ask again.
  auto* guard = static_cast<PrintGuard*>(self);
  guard->dialog_ = nullptr;
  guard->asked_ = {};
}

void PrintGuard::on_finished(WebKitPrintOperation* operation, gpointer self) noexcept {
  auto* guard = static_cast<PrintGuard*>(self);
  g_signal_handlers_disconnect_by_data(operation, self);
  // The engine holds a reference of its own while it emits "finished", so
  // ours can go here.
  std::erase_if(guard->printing_,
                [operation](const auto& held) { return held.get() == operation; });
}

}  // namespace

void guard_printing(GtkWindow* window, WebKitWebView* view) {
  // The view's signal connection owns the guard: it goes when the view does.
  g_signal_connect_data(view, "print", G_CALLBACK(PrintGuard::on_print), new PrintGuard(window),
                        PrintGuard::release, static_cast<GConnectFlags>(0));
}

}  // namespace quorvane::host
