/*
 * Hands callables to the GLib default main context as heap-held boxes. run_task calls the callable
 * once and swallows any exception it throws, and destroy_task deletes the box when GLib drops the
 * source.
 */
#include "gtk/main_thread.hpp"

#include <glib.h>

namespace quorvane::host {
namespace {

gboolean run_task(gpointer data) noexcept {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    // A task's failure stays with it; the loop goes on.
  }
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> task) {
  // When the caller already owns the default context, GLib runs the task right away. run_soon, by
  // contrast, always waits for an idle turn of the loop.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                             new std::function<void()>(std::move(task)), destroy_task);
}

void run_soon(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  destroy_task);
}

}  // namespace quorvane::host
