#pragma once
// The data folder on the way to the first window: made, taken for this
// process alone, its damaged stores set aside, and on a full disk a copy
// given to the engine.

#include <functional>
#include <optional>
#include <string>

namespace quorvane::host {

// What the engine is given.
struct EngineStorage {
  std::optional<std::string> folder;  // nullopt: nothing on disk (memory only)
  std::string scratch;                // a copy of the folder to remove at the end
  std::string notice;                 // for the user, in the window, when not empty
};

// Runs `then` on the main thread once this process holds the data folder:
// at once when no other process uses it; else a small window says that the
// program is open in another window and this one opens when that closes, and
// `then` runs when it has. Closing that window ends the program.
void take_data_folder(const std::string& folder, const std::string& product,
                      std::function<void()> then);

// Sets the folder's damaged stores aside (a line on standard error each) and
// checks for room; on a full disk the engine gets a copy of the folder in
// the user's runtime folder, or memory only.
EngineStorage prepare_engine_storage(const std::string& folder, const std::string& product);

}  // namespace quorvane::host
