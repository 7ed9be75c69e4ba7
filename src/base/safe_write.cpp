#include "base/safe_write.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

namespace quorvane {
namespace {

Failure os_failure(int error_number) { return Failure{io_error::from_errno(error_number)}; }

// A close error (NFS reports late write errors there) is a failed save. On
// Linux the descriptor is gone even after EINTR, so that one is not retried.
Outcome<Nothing> close_checked(UniqueFd& fd) {
  if (::close(fd.release()) != 0 && errno != EINTR) return os_failure(errno);
  return Nothing{};
}

Outcome<Nothing> write_all(int fd, std::string_view bytes) {
  // Linux moves at most about 2 GiB per call; stay well below.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t done = ::write(fd, next, std::min(left, kMaxChunk));
    if (done < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (done == 0) return Failure{io_error::kWriteZero};
    next += done;
    left -= static_cast<size_t>(done);
  }
  return Nothing{};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path of the file that `fd` has open, as reached through `path`: the
// path itself, or where its symbolic links lead. None when the name no
// longer leads to that file (it was swapped meanwhile).
std::optional<std::string> real_target(const std::string& path, const struct stat& opened) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return std::nullopt;
  if (!S_ISLNK(named.st_mode)) {
    if (!same_file(named, opened)) return std::nullopt;
    return path;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string real(resolved);
  ::free(resolved);
  if (::stat(real.c_str(), &named) != 0 || !same_file(named, opened)) return std::nullopt;
  return real;
}

// "<folder>/.<name>.XXXXXX": hidden, beside the file, so the rename stays on
// one file system. Long names are shortened (on a UTF-8 boundary) so the
// temporary name still fits the 255-byte limit of a name.
std::string temp_template(const std::string& real) {
  const size_t slash = real.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  size_t name_length = real.size() - name_start;
  constexpr size_t kMaxNameKept = 200;
  if (name_length > kMaxNameKept) {
    name_length = kMaxNameKept;
    while (name_length > 0 &&
           (static_cast<unsigned char>(real[name_start + name_length]) & 0xC0) == 0x80) {
      --name_length;
    }
  }
  return real.substr(0, name_start) + "." + real.substr(name_start, name_length) + ".XXXXXX";
}

std::string folder_of(const std::string& real) {
  const size_t slash = real.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : real.substr(0, slash);
}

// When no temporary file can be made or renamed into place, the file is
// written in place instead (a folder one may not write, a sticky folder, a
// file bind-mounted over another, a pseudo file system...). Not when the
// storage itself is failing or full: writing in place would then truncate
// the file and most likely fail too, the very loss this module prevents.
bool storage_trouble(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

enum class Replacement { kDone, kWriteInPlace };

// Replaces the single-link regular file that `path` leads to, or answers that
// it is to be written in place (nothing was changed then).
Outcome<Replacement> replace_file(const std::string& path, const struct stat& target,
                                  std::string_view bytes) {
  const std::optional<std::string> real = real_target(path, target);
  if (!real) return Replacement::kWriteInPlace;

  std::string name = temp_template(*real);
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) {
    if (!storage_trouble(errno)) return Replacement::kWriteInPlace;
    return os_failure(errno);
  }
  TempFile temp(std::move(name));

  // Keep the owner when allowed (root, or a group one belongs to); the new
  // file is ours otherwise. Ownership first: chown clears set-id bits.
  struct stat fresh {};
  if (::fstat(fd.get(), &fresh) == 0 &&
      (fresh.st_uid != target.st_uid || fresh.st_gid != target.st_gid)) {
    [[maybe_unused]] const int ignored = ::fchown(fd.get(), target.st_uid, target.st_gid);
  }
  // A file system that cannot take the permission bits would turn the file
  // into 0600 by the rename: better to write in place.
  if (::fchmod(fd.get(), target.st_mode & 07777) != 0) return Replacement::kWriteInPlace;

  if (auto written = write_all(fd.get(), bytes); !written) return Failure{written.error()};
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_failure(errno);
  if (auto closed = close_checked(fd); !closed) return Failure{closed.error()};

  if (::rename(temp.path().c_str(), real->c_str()) != 0) {
    if (!storage_trouble(errno)) return Replacement::kWriteInPlace;
    return os_failure(errno);
  }
  temp.keep();

  // Make the rename itself durable; the content is already safe either way.
  UniqueFd folder(::open(folder_of(*real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
  return Replacement::kDone;
}

Outcome<Nothing> write_in_place(UniqueFd& fd, const struct stat& target, std::string_view bytes) {
  // Truncation means nothing for pipes and devices (and fails on them).
  if (S_ISREG(target.st_mode) && ::ftruncate(fd.get(), 0) != 0) return os_failure(errno);
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  return close_checked(fd);
}

}  // namespace

Outcome<Nothing> write_whole_file(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) return Failure{io_error::kNulInPath};

  // No O_TRUNC: the old content must survive until the new one is safe.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return os_failure(errno);
  struct stat target {};
  if (::fstat(fd.get(), &target) != 0) return os_failure(errno);

  if (S_ISREG(target.st_mode) && target.st_nlink == 1) {
    const Outcome<Replacement> replaced = replace_file(path, target, bytes);
    if (!replaced) return Failure{replaced.error()};
    if (replaced.value() == Replacement::kDone) return Nothing{};
  }
  return write_in_place(fd, target, bytes);
}

}  // namespace quorvane
