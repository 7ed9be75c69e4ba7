#include "commands/launch_file.hpp"

namespace quorvane::commands {

Outcome<std::optional<nlohmann::json>> open_from_arg(AppState&) {
  return Failure{"not implemented"};
}

}  // namespace quorvane::commands
