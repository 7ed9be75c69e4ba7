#pragma once
// Whether a download may go on, as download_gate.hpp decides: at once when
// the page's user pressed something for it (or the site is allowed them
// all), else once the user answers the page's bar, or never.

#include <webkit2/webkit2.h>

#include <functional>

namespace quorvane::host {

// Tells `decided` once, now or later, whether `download` may go on.
void gate_download(WebKitDownload* download, std::function<void(bool allowed)> decided);

}  // namespace quorvane::host
