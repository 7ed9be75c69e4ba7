/*
 * Makes the data folder this process's alone and then decides what the engine is given.
 * take_data_folder tries the lock without waiting; when another process holds it, a waiting window
 * is shown while a detached thread blocks on the lock and posts the rest back to the main thread.
 * Every lock taken goes through keep, so none is released before exit. prepare_engine_storage sets
 * damaged stores aside, then gives the engine the folder itself or, on a full disk, a scratch copy
 * or no folder at all, with a notice for the user.
 */
#include "runtime/gtk/data_folder_start.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <ctime>
#include <memory>
#include <thread>

#include "base/report.hpp"
#include "gtk/main_thread.hpp"
#include "runtime/data_folder_lock.hpp"
#include "runtime/data_stores.hpp"
#include "runtime/full_disk.hpp"

namespace quorvane::host {
namespace {

// Held until the process ends; the system lets it go however it ends.
void keep(DataFolderLock lock) { new DataFolderLock(std::move(lock)); }

// Reports the reason, then ends the process at once with status 101, running no atexit handlers or
// static destructors.
[[noreturn]] void fail(const std::string& description) {
  report("Failed to setup app: ", description);
  std::_Exit(101);
}

// Closing the waiting window quits the main loop, so Builder::run goes on to its shutdown and the
// program ends without opening its windows.
void on_waiting_window_closed(GtkWidget*, gpointer) noexcept { gtk_main_quit(); }

// A fixed-size window 460 pixels wide, its height left to the label (-1), which wraps at 50
// characters.
GtkWidget* show_waiting_window(const std::string& product) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), (product + " is open in another window").c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 460, -1);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  const std::string text = product +
                           " is already open in another window, which holds your login and "
                           "the application's stored data. This window opens when that one is "
                           "closed.";
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_widget_set_margin_top(label, 24);
  gtk_widget_set_margin_bottom(label, 24);
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(on_waiting_window_closed), nullptr);
  gtk_widget_show_all(window);
  return window;
}

}  // namespace

void take_data_folder(const std::string& folder, const std::string& product,
                      std::function<void()> then) {
  // Does not block: a failure is an error taking the lock, an empty value means another process
  // holds it, and a value is the lock itself.
  auto free = DataFolderLock::try_take(folder);
  if (!free.ok()) fail(free.error());
  if (free.value()) {
    keep(std::move(*free.value()));
    // Here `then` runs at once, still inside the caller's event handler.
    return then();
  }

  report("the data folder ", folder, " is in use by another window of ", product,
         "; waiting for it to close");
  GtkWidget* waiting = show_waiting_window(product);
  // flock waits in a thread of its own; the window stays live meanwhile.
  std::thread([folder, waiting, then = std::move(then)]() mutable {
    // wait_for blocks this thread until the other process lets the folder go; the callback shares
    // the result through a shared_ptr.
    auto taken = std::make_shared<Outcome<DataFolderLock>>(DataFolderLock::wait_for(folder));
    post_to_main([taken, waiting, then = std::move(then)] {
      if (!taken->ok()) fail(taken->error());
      keep(std::move(*taken).value());
      // The destroy handler must be disconnected first, or destroying the window here would quit
      // the main loop just as the windows are about to open.
      g_signal_handlers_disconnect_by_func(waiting, gpointer(on_waiting_window_closed), nullptr);
      gtk_widget_destroy(waiting);
      then();
    });
  }).detach();
}

EngineStorage prepare_engine_storage(const std::string& folder, const std::string& product) {
  // The current time goes to set_aside_damaged_stores; each line it returns is reported.
  for (const std::string& line : set_aside_damaged_stores(folder, std::time(nullptr))) {
    report(line);
  }
  // With room, the engine works on the folder itself, with no scratch copy and no notice.
  if (has_room_to_save(folder)) return {folder, "", ""};

  EngineStorage storage;
  // A folder larger than kScratchCopyLimit (256 MiB) is not copied, and this branch fails.
  auto copy = copy_to_scratch(folder, g_get_user_runtime_dir());
  if (copy.ok()) {
    storage.folder = copy.value();
    // Setting scratch makes Builder::run remove the copy after the loop ends.
    storage.scratch = copy.value();
    storage.notice =
        "The disk is full, so nothing new can be saved: what you store in this "
        "window is forgotten when it closes. Your login and what was saved before "
        "are kept. Make room on the disk and start " +
        product + " again.";
  } else {
    // Without a copy, folder stays nullopt, so create_web_context uses an ephemeral data manager
    // and the login is not carried over.
    storage.notice =
        "The disk is full, so nothing can be saved, and this window starts without "
        "your login. What was saved before is kept. Make room on the disk and start " +
        product + " again.";
  }
  report("the disk of the data folder ", folder, " is full; ",
         copy.ok() ? "this session works on a copy in " + copy.value() + ", forgotten when it ends"
                   : "this session keeps nothing (" + copy.error() + ")");
  return storage;
}

}  // namespace quorvane::host
