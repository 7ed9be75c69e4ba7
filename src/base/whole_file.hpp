#pragma once
// Whole-file text read: open, read to the end with no size limit, require
// valid UTF-8, keep a byte-order mark and line endings as they are.
// The failure message is the I/O error text alone; callers add their lead-in.

#include <string>

#include "base/outcome.hpp"

namespace quorvane {

Outcome<std::string> read_whole_text(const std::string& path);

// The same from a descriptor the caller opened (and still owns).
Outcome<std::string> read_whole_text(int fd);

}  // namespace quorvane
