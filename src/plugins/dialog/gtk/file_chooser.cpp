#include "plugins/dialog/gtk/file_chooser.hpp"

#include <gtk/gtk.h>

#include "gtk/gref.hpp"

namespace quorvane::host::dialog {
namespace {

struct KindTraits {
  GtkFileChooserAction action;
  const char* title;
  const char* accept_label;
};

KindTraits traits_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::pick_folder:
      return {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", "_Select"};
    case DialogKind::save_file:
      return {GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save"};
    case DialogKind::open_file:
      break;
  }
  return {GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open"};
}

// Lives as long as the dialog's response handler; answers exactly once, with
// nothing if the dialog goes away without a response.
struct ChooserState {
  ChooserDone done;

  void finish(std::vector<ChosenItem> items) {
    if (!done) return;
    ChooserDone call = std::move(done);
    done = nullptr;
    call(std::move(items));
  }
};

// Local files come back as their raw path bytes; anything else (a location
// of a virtual file system) as its URI.
std::vector<ChosenItem> chosen_items(GtkFileChooser* chooser) {
  std::vector<ChosenItem> items;
  const GObjectSList files(gtk_file_chooser_get_files(chooser));
  for (GSList* node = files.get(); node; node = node->next) {
    GFile* file = G_FILE(node->data);
    if (const GPtr<gchar> path(g_file_get_path(file)); path) {
      items.push_back({ChosenItem::Kind::path, path.get()});
    } else {
      const GPtr<gchar> uri(g_file_get_uri(file));
      items.push_back({ChosenItem::Kind::uri, uri ? uri.get() : ""});
    }
  }
  return items;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
  try {
    std::vector<ChosenItem> items;
    // Cancel, Escape and the window's close control (GTK_RESPONSE_DELETE_EVENT)
    // all leave `items` empty.
    if (response == GTK_RESPONSE_ACCEPT) items = chosen_items(GTK_FILE_CHOOSER(dialog));
    static_cast<ChooserState*>(data)->finish(std::move(items));
  } catch (...) {
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void destroy_state(gpointer data, GClosure*) noexcept {
  auto* state = static_cast<ChooserState*>(data);
  try {
    state->finish({});
  } catch (...) {
  }
  delete state;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, DialogKind kind, const std::string& path) {
  auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  if (g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr) ==
      G_FILE_TYPE_DIRECTORY) {
    gtk_file_chooser_set_current_folder_file(chooser, file.get(), nullptr);
    return;
  }
  if (kind == DialogKind::save_file) {
    // A bare name only fills the name field; a path also picks the folder.
    if (path.find('/') != std::string::npos) {
      if (auto parent = GRef<GFile>::adopt(g_file_get_parent(file.get()))) {
        gtk_file_chooser_set_current_folder_file(chooser, parent.get(), nullptr);
      }
    }
    const GPtr<gchar> name(g_filename_display_basename(path.c_str()));
    gtk_file_chooser_set_current_name(chooser, name.get());
    return;
  }
  // Selecting a file also moves the chooser to its folder.
  gtk_file_chooser_select_file(chooser, file.get(), nullptr);
}

}  // namespace

void show_file_chooser(const ChooserOptions& options, ChooserDone done) {
  const KindTraits traits = traits_of(options.kind);
  const std::string title = options.title.value_or(traits.title);
  // No parent window: the dialog is its own toplevel and not modal.
  GtkWidget* widget = gtk_file_chooser_dialog_new(title.c_str(), nullptr, traits.action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, traits.accept_label,
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);

  add_filters(chooser, options.filters);
  if (options.kind != DialogKind::save_file)
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (options.default_path) apply_default_path(chooser, options.kind, *options.default_path);
  if (options.kind == DialogKind::save_file) {
    if (options.suggested_name)
      gtk_file_chooser_set_current_name(chooser, options.suggested_name->c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }

  g_signal_connect_data(widget, "response", G_CALLBACK(on_response),
                        new ChooserState{std::move(done)}, destroy_state, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quorvane::host::dialog
