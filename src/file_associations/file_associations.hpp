#pragma once

#include <string>

#include "base/outcome.hpp"

namespace quorvane::desktop {

// Registers the spreadsheet entry as the user's default for .md and .txt files.
// "Associations créées : <desktop file> (relancez le gestionnaire de fichiers)".
Outcome<std::string> associate_files();

}  // namespace quorvane::desktop
