#pragma once

#include <string>

#include "base/outcome.hpp"

namespace quorvane::host {

// The webview's persistent data folder: <XDG data home>/<identifier>, where the
// data home is $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (the password database's home folder when HOME is unset
// or empty). Created with its parents (0777 before the umask) when nothing
// exists there.
Outcome<std::string> ensure_data_folder(const std::string& identifier);

}  // namespace quorvane::host
