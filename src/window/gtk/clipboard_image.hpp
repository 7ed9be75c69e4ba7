#pragma once
// The image on the clipboard, for a page the user pastes it into: what a
// screenshot tool or an image viewer's Copy puts there, in whatever image
// format it offers, handed on as PNG.

#include <functional>

#include "gtk/gref.hpp"
#include "runtime/worker_pool.hpp"

namespace quorvane::host {

// Whether the clipboard's formats (targets) are an image and no file list:
// a file manager's Copy offers both, and then the files are what was copied.
bool image_without_files(GdkAtom* targets, gint count);

// Calls `done` on the main thread with the clipboard's image as PNG bytes,
// or with nothing when it holds none. The encoding runs on `pool`.
void read_clipboard_png(WorkerPool& pool, std::function<void(GPtr<GBytes>)> done);

}  // namespace quorvane::host
