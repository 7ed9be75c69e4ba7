#pragma once
// The steps behind associate_files(), with the executable named by the caller
// so that tests can register a stand-in program.

#include <string>

#include "base/outcome.hpp"

namespace quorvane::desktop {

// The running program's executable as text (ill-formed UTF-8 replaced), or
// "quorvane-ledgix" when the system does not tell it.
std::string running_executable_text();

// Writes the entry for `executable`, makes it the default for its MIME types
// in the user's defaults file (mime_defaults.hpp), both files replaced whole,
// and refreshes the desktop database. Reply and failures are those of
// associate_files().
Outcome<std::string> register_desktop_entry(const std::string& executable);

}  // namespace quorvane::desktop
