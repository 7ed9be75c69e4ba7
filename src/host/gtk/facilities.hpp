#pragma once
// The host's own facility operations that local pages may call
// ("plugin:<facility>|<operation>"): application, window and webview state,
// path arithmetic and events. Only read-only operations exist here; anything
// else answers "Command … not found".

#include <string_view>

#include "host/gtk/host_runtime.hpp"
#include "host/gtk/host_window.hpp"
#include "host/invocation.hpp"

namespace quorvane::host {

// Returns false, without answering, for an operation it does not have.
bool handle_facility(HostRuntime& runtime, HostWindow& window, std::string_view facility,
                     std::string_view operation, Invocation& invocation);

}  // namespace quorvane::host
