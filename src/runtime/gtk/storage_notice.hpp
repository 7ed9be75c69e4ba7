#pragma once
// A bar above the page that tells the user, once, that the session's data
// cannot be kept (a full disk at start). It closes with its close button.

#include <webkit2/webkit2.h>

#include <string>

namespace quorvane::host {

// Above `view`, in the vertical box that holds it.
void show_storage_notice(WebKitWebView* view, const std::string& text);

}  // namespace quorvane::host
