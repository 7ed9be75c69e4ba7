/*
 * Reads a whole file into a string, by path or from a descriptor, and fails unless the bytes are
 * valid UTF-8; the path form opens, hands the descriptor to the other form, and the descriptor
 * closes on return.
 */
#include "base/whole_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace quorvane {

Outcome<std::string> read_whole_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Failure{io_error::kNulInPath};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Failure{io_error::from_errno(errno)};
  return read_whole_text(fd.get());
}

Outcome<std::string> read_whole_text(int fd) {
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // The extra byte means a file of exactly st_size bytes never fills the buffer, so the final
    // zero-byte read needs no further growth.
    text.reserve(static_cast<size_t>(info.st_size) + 1);
  }
  size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      // Grows by at least 64 KiB; when the reserve already covers the file, this first resize just
      // uses that capacity.
      text.resize(std::max<size_t>(text.capacity(), used + 65536));
    }
    const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure{io_error::from_errno(errno)};
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  text.resize(used);
  if (!utf8::is_valid(text)) return Failure{io_error::kNotUtf8};
  return text;
}

}  // namespace quorvane
