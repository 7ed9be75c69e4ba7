#include "base/bounded_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

namespace quorvane {

Outcome<std::optional<std::string>> read_bounded_file(const std::string& path, size_t limit,
                                                      std::string_view too_large) {
  if (path.find('\0') != std::string::npos) return Failure{io_error::kNulInPath};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Failure{io_error::from_errno(errno)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failure{io_error::from_errno(errno)};
  if (!S_ISREG(info.st_mode)) return Failure{"not a regular file"};
  if (static_cast<unsigned long long>(info.st_size) > limit) return Failure{std::string(too_large)};

  // Room for one byte past the size, so that the end shows in one read, and
  // reads up to one past the limit, so that a file grown since shows as such.
  const size_t most = limit < SIZE_MAX ? limit + 1 : limit;
  std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used >= most) return Failure{std::string(too_large)};
      text.resize(std::min(most, text.size() * 2));
    }
    const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{io_error::from_errno(errno)};
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  text.resize(used);
  return std::optional<std::string>(std::move(text));
}

}  // namespace quorvane
