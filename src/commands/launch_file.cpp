#include "commands/launch_file.hpp"

#include <utility>

#include "base/whole_file.hpp"

namespace quorvane::commands {

Outcome<std::optional<nlohmann::json>> open_from_arg(AppState& state) {
  // A std::mutex has no "poisoned" state: a holder that throws still unlocks,
  // so there is no lock failure to report here.
  std::optional<std::string> path;
  {
    std::lock_guard lock(state.mutex);
    path = std::exchange(state.launch_file, std::nullopt);
  }
  if (!path) return std::optional<nlohmann::json>();

  // Read after the unlock; on failure the path is gone for good all the same.
  Outcome<std::string> text = read_whole_text(*path);
  if (!text) return Failure{"Lecture impossible de " + *path + " : " + text.error()};

  nlohmann::json reply = nlohmann::json::object();
  reply["path"] = *path;
  reply["content"] = std::move(text).value();
  return std::optional<nlohmann::json>(std::move(reply));
}

}  // namespace quorvane::commands
