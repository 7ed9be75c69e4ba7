#pragma once

#include <string>

#include "base/outcome.hpp"

namespace quorvane::commands {

// "Lecture impossible de <path> : <I/O error text>" on failure.
Outcome<std::string> read_text_file(const std::string& path);

// "Écriture impossible : <I/O error text>" on failure. A failed write leaves
// an existing regular file as it was.
Outcome<Nothing> write_text_file(const std::string& path, const std::string& content);

}  // namespace quorvane::commands
