/*
 * Opens an image file read-only and reads it in pieces, turning each failure into the shared I/O
 * error text through io_error. open_image_file comes first and hands back an owned descriptor;
 * read_some is then called until it yields 0; the two text helpers word messages about the path.
 */
#include "images/image_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/io_error.hpp"

namespace quorvane::host::image {

Outcome<UniqueFd> open_image_file(const std::string& path) {
  // c_str() would end the path at its first NUL, so such a path is refused rather than opening a
  // shorter one.
  if (path.find('\0') != std::string::npos) return Failure{io_error::kNulInPath};
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return Failure{io_error::from_errno(errno)};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Failure{io_error::from_errno(errno)};
  if (S_ISDIR(info.st_mode)) return Failure{io_error::from_errno(EISDIR)};
  return file;
}

Outcome<std::size_t> read_some(const UniqueFd& file, std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    // An interrupted read is retried; any other error ends it.
    if (errno != EINTR) return Failure{io_error::from_errno(errno)};
  }
}

std::string file_error_text(std::string_view path, std::string_view io_text) {
  std::string text = "cannot read the image file ";
  text.append(path).append(": ").append(io_text);
  return text;
}

std::string file_subject(std::string_view path) {
  std::string text = "the image file ";
  return text.append(path);
}

}  // namespace quorvane::host::image
