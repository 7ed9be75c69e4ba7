#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "base/outcome.hpp"
#include "commands/app_state.hpp"

namespace quorvane::commands {

// First call: {"content": <text>, "path": <launch path>}; later calls: nullopt.
Outcome<std::optional<nlohmann::json>> open_from_arg(AppState& state);

}  // namespace quorvane::commands
