#pragma once
// What one facility operation ("plugin:<facility>|<operation>") is given, and
// the tables that the facility files define. An operation answers its
// invocation exactly once, now or later (work off the main thread answers
// from there).

#include <functional>
#include <map>
#include <string_view>

#include "bridge/invocation.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "window/gtk/host_window.hpp"

namespace quorvane::host {

struct FacilityCall {
  HostRuntime& runtime;
  HostWindow& window;
  Invocation& invocation;
};

using FacilityOperation = std::function<void(FacilityCall&)>;
using FacilityOperations = std::map<std::string_view, FacilityOperation>;

// One table per facility file.
const FacilityOperations& window_operations();
const FacilityOperations& webview_operations();
const FacilityOperations& image_operations();
const FacilityOperations& menu_operations();
const FacilityOperations& tray_operations();
const FacilityOperations& resource_operations();

}  // namespace quorvane::host
