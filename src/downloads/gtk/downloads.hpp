#pragma once
// Downloads, saved the way a desktop program saves them. The engine's own
// save, given a name that exists in the download folder, refuses with "File
// exists" and then deletes the user's file, losing the download too: every
// download of the context is handled here instead.
//
// A download goes to the download folder (XDG_DOWNLOAD_DIR, else ~/Downloads,
// created when missing) under the suggested name made safe, numbered when
// taken ("export (1).csv"); nothing is ever replaced or deleted but the
// download's own partial file, which goes when the download fails, is
// cancelled, or its window closes. HTTP error answers are not saved. How it
// ended is announced (download_notices.hpp).

#include <webkit2/webkit2.h>

#include "runtime/gtk/host_runtime.hpp"

namespace quorvane::host {

// Handles the downloads of `context` for the process's life. Partial files
// that an earlier run left in the download folder (it ended mid-download)
// are removed on the worker pool.
void guard_downloads(WebKitWebContext* context, HostRuntime& runtime);

// Saves what the view's top page opens but cannot show (a file sent without
// "attachment", such as application/zip), as a browser does: the engine
// would drop it without a word. To be connected after the window's own
// policy handler, which has the first say (it keeps the host's pages from
// handing over to a download).
void download_what_cannot_be_shown(WebKitWebView* view);

}  // namespace quorvane::host
