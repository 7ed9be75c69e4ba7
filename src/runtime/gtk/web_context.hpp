#pragma once

#include <webkit2/webkit2.h>

#include "base/outcome.hpp"
#include "runtime/gtk/host_runtime.hpp"

namespace quorvane::host {

// The engine context of the program's windows: persistent cookies and site
// storage in the data folder, the asset and bridge schemes, and their
// security policy. Failure text: why the data folder cannot be used.
Outcome<WebKitWebContext*> create_web_context(HostRuntime& runtime);

}  // namespace quorvane::host
