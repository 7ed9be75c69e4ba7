#pragma once
// Whole-file write that never leaves a regular file empty or cut short.
//
// The target is opened for writing without truncation first, so a missing
// folder, a folder, a missing permission or a NUL byte fail exactly as a plain
// open-for-writing would, and a missing file is created (0666 less umask).
// A regular file with a single link is then replaced: the bytes go to a hidden
// temporary file beside the real file (through symbolic links), which is
// flushed, given the file's permission bits and renamed over it. Anything else
// (a device, a pipe, a file with several hard links, a folder where no
// temporary file may be made) is written in place. On failure the temporary
// file is removed and the old content stays. The failure message is the I/O
// error text alone.

#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace quorvane {

Outcome<Nothing> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace quorvane
