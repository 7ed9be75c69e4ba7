#pragma once
// The three schemes the host serves itself:
//   quorvane://localhost/<asset>        the embedded pages (only "/index.html")
//   quorvane-ipc://localhost/<command>  the script bridge: POST, JSON arguments
//                                       as the body, the reply as the response.
//   quorvane-files://localhost/<token>  a file the user gave a page, once
//                                       (window/gtk/handed_files.hpp).

#include <webkit2/webkit2.h>

#include "runtime/gtk/host_runtime.hpp"

namespace quorvane::host {

void register_host_schemes(WebKitWebContext* context, HostRuntime& runtime);

}  // namespace quorvane::host
