#include "window/gtk/clipboard_image.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "gtk/main_thread.hpp"

namespace quorvane::host {
namespace {

struct Reading {
  WorkerPool* pool;
  std::function<void(GPtr<GBytes>)> done;
};

GPtr<GBytes> as_png(GdkPixbuf* image) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GPtr<GError> error;
  if (!gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", out(error), nullptr)) return {};
  return GPtr<GBytes>(g_bytes_new_take(buffer, size));
}

void on_image(GtkClipboard*, GdkPixbuf* image, gpointer data) noexcept {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  try {
    if (image == nullptr) return reading->done({});
    // A screenshot of a large screen takes a while to encode.
    reading->pool->spawn([image = GRef<GdkPixbuf>::retain(image), done = std::move(reading->done)] {
      // A task is copied; the bytes travel as their one reference.
      post_to_main([png = as_png(image.get()).release(), done] { done(GPtr<GBytes>(png)); });
    });
  } catch (...) {
    // No worker to spare: the page gets no image, as when there is none.
  }
}

}  // namespace

bool image_without_files(GdkAtom* targets, gint count) {
  return gtk_targets_include_image(targets, count, FALSE) &&
         !gtk_targets_include_uri(targets, count);
}

void read_clipboard_png(WorkerPool& pool, std::function<void(GPtr<GBytes>)> done) {
  gtk_clipboard_request_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_image,
                              new Reading{&pool, std::move(done)});
}

}  // namespace quorvane::host
