#pragma once

#include <webkit2/webkit2.h>

#include "runtime/gtk/host_runtime.hpp"

namespace quorvane::host {

// Takes one POST to the bridge scheme: reads its body, runs the permission
// test on the Origin the engine attached, and dispatches. Every request is
// answered exactly once, from whichever thread finishes the command.
void handle_bridge_request(WebKitURISchemeRequest* request, HostRuntime& runtime);

}  // namespace quorvane::host
