#pragma once

#include <webkit2/webkit2.h>

#include "base/outcome.hpp"
#include "runtime/gtk/data_folder_start.hpp"
#include "runtime/gtk/host_runtime.hpp"

namespace quorvane::host {

// The engine context of the program's windows: persistent cookies and site
// storage in the storage's folder (none kept without one), the asset and
// bridge schemes, and their security policy.
WebKitWebContext* create_web_context(HostRuntime& runtime, const EngineStorage& storage);

// The same on the data folder as it is. Failure text: why the data folder
// cannot be used.
Outcome<WebKitWebContext*> create_web_context(HostRuntime& runtime);

}  // namespace quorvane::host
