#pragma once

#include <string>
#include <vector>

#include "base/outcome.hpp"

namespace quorvane::commands {

// Names of the regular files (links followed) in `path` whose names end with
// `ext`, sorted by unsigned bytes. "Lecture du dossier <path> impossible : <text>".
Outcome<std::vector<std::string>> list_dir(const std::string& path, const std::string& ext);

// True when `path` names a folder (links followed); never fails.
bool dir_exists(const std::string& path);

}  // namespace quorvane::commands
