#pragma once
// A small file the program keeps for itself and reads whole at start (the
// window state, the permission answers, the configuration). Opening never
// waits: a FIFO without a writer or a device put in the file's place would
// hold up the start for ever. Only a regular file is read, and one larger
// than the caller's limit is refused, not read into memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace quorvane {

// The bytes as they are; no value when nothing is there (a first start, a
// dangling link). A failure says why in words for a line to the user:
// "not a regular file", `too_large` (the caller's words for its limit), or
// the I/O error text.
Outcome<std::optional<std::string>> read_bounded_file(const std::string& path, size_t limit,
                                                      std::string_view too_large);

}  // namespace quorvane
