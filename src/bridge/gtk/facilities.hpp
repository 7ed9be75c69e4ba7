#pragma once
// The host's own facility operations that local pages may call
// ("plugin:<facility>|<operation>"): application, window and webview state,
// path arithmetic, events, images, menus, the tray and resources. Anything
// else answers "Command … not found".

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "runtime/plugin.hpp"
#include "window/gtk/host_window.hpp"

namespace quorvane::host {

// Returns false, without answering, for an operation it does not have.
bool handle_facility(HostRuntime& runtime, HostWindow& window, std::string_view facility,
                     std::string_view operation, Invocation& invocation);

// Every "plugin:<facility>|<operation>" that the host and `plugins` answer:
// what the permission table must grant, no more and no less.
std::vector<std::string> handled_operations(const std::vector<std::unique_ptr<Plugin>>& plugins);

// Sends an event to the window's page, when it is one of the host's own.
void deliver_event(HostWindow& window, const nlohmann::json& event, const nlohmann::json& payload);

// The run asked for the engine's developer tools (QUORVANE_DEVTOOLS=1).
bool developer_tools_enabled();

}  // namespace quorvane::host
