#include "window/gtk/file_chooser_guard.hpp"

#include <string_view>
#include <vector>

#include "gtk/gref.hpp"
#include "window/gtk/window_ref.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

// The engine's filter for the page's accept list (its types and its
// extensions' patterns), when it is short enough to use.
GtkFileFilter* usable_filter(WebKitFileChooserRequest* request) {
  GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request);
  if (!filter) return nullptr;
  // The filter's rules as GTK writes them: a(us), a kind and a text each.
  const GPtr<GVariant> rules(g_variant_ref_sink(gtk_file_filter_to_gvariant(filter)));
  GPtr<GVariant> list(g_variant_get_child_value(rules.get(), 1));
  const gsize count = g_variant_n_children(list.get());
  if (count == 0 || count > kMostAcceptedFileTypes) return nullptr;
  for (gsize i = 0; i < count; ++i) {
    const GPtr<GVariant> rule(g_variant_get_child_value(list.get(), i));
    gsize length = 0;
    const GPtr<GVariant> text(g_variant_get_child_value(rule.get(), 1));
    g_variant_get_string(text.get(), &length);
    if (length > kLongestAcceptedFileType) return nullptr;
  }
  return filter;
}

struct Choosing {
  GRef<WebKitFileChooserRequest> request;
  GRef<GtkFileChooserNative> chooser;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  auto* choosing = static_cast<Choosing*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> files;
    for (GSList* link = names; link; link = link->next)
      files.push_back(static_cast<gchar*>(link->data));
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(choosing->request.get(), files.data());
    g_slist_free_full(names, g_free);
  } else {
    webkit_file_chooser_request_cancel(choosing->request.get());
  }
  delete choosing;
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                             gpointer window_ref) noexcept {
  try {
    const auto window = window_of(window_ref);
    const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
    auto chooser = GRef<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(multiple ? "Select Files" : "Select File", window.get(),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    // Not modal: a modal dialog's grab would make GTK drop the window's
    // close request.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), FALSE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), multiple);
    if (GtkFileFilter* filter = usable_filter(request)) {
      gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
    }
    auto* choosing = new Choosing{GRef<WebKitFileChooserRequest>::retain(request), chooser};
    g_signal_connect(chooser.get(), "response", G_CALLBACK(on_response), choosing);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));
  } catch (...) {
    webkit_file_chooser_request_cancel(request);
  }
  // Handled in every case: the engine's own chooser is modal.
  return TRUE;
}

}  // namespace

void guard_file_choosers(GtkWindow* window, WebKitWebView* view) {
  connect_with_window(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), window);
}

}  // namespace quorvane::host
