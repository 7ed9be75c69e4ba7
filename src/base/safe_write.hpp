#pragma once
// The one way the program replaces a file whole: the page's text files, the
// site permission answers, the desktop entry and the MIME defaults.
//
// The name never holds anything but the old content or the whole new one, so a
// kill, a crash or a full disk in the middle of a save leaves the old file:
// - A regular file is replaced. The bytes go to a hidden file beside the real
//   file (through symbolic links; see save_temp.hpp), which is flushed,
//   given the file's permission bits and owner, and renamed over it, and the
//   folder is flushed. A file with several hard links is replaced too: the
//   other names keep the old content, since keeping the link would mean
//   writing in place, torn by a kill.
// - A new file is made the same way, so it appears under its name only whole
//   (0666, or the mode asked for, less the umask).
// - What cannot be replaced is written in place: a device, a pipe, or a
//   regular file beside which nothing may be made or renamed (a read-only or
//   sticky folder, a bind mount, a pseudo file system). The room for a regular
//   file's new content is reserved first, so a full disk fails the save before
//   its first byte is overwritten.
// On failure nothing is left beside the file. The failure message is the I/O
// error text alone.
//
// The target is opened for writing first (without creating or truncating it),
// so a folder, a missing permission or a NUL byte fail as a plain
// open-for-writing would.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace quorvane {

struct SaveMode {
  // Permission bits of a file the save creates, before the umask.
  mode_t new_file = 0666;
  // Whether a file that exists keeps its permission bits and owner, or gets
  // new_file's bits (less the umask) as a created one would.
  bool keep_mode = true;
  // Whether a pipe with no reader yet is waited for, as open() does, or fails
  // at once (ENXIO): for files the program writes from the user-interface
  // thread.
  bool wait_for_reader = true;
};

Outcome<Nothing> write_whole_file(const std::string& path, std::string_view bytes,
                                  const SaveMode& mode = {});

}  // namespace quorvane
