#pragma once
// Drops onto the webview that the engine must never see: a javascript: link
// (it would run in the page shown), and anything at all while the page
// shown is one of the host's own (it holds local rights). And drags from the
// webview that name no file: the page wrote their URI list itself, and the
// engine takes every file: line of a list dropped on a page (a file input
// fills itself with them) as a file the user gave it.

#include <webkit2/webkit2.h>

#include <functional>

namespace quorvane::host {

// `local_page_shown` is asked at each drag event; the guard lives as long as
// the view.
void guard_drops(WebKitWebView* view, std::function<bool()> local_page_shown);

}  // namespace quorvane::host
