#pragma once
// The program's one record of state: the file it was started with, handed to
// the first caller of open_from_arg and then gone.

#include <mutex>
#include <optional>
#include <string>

namespace quorvane {

struct AppState {
  explicit AppState(std::optional<std::string> launch) : launch_file(std::move(launch)) {}

  std::mutex mutex;  // guards only the move out of launch_file
  std::optional<std::string> launch_file;
};

}  // namespace quorvane
