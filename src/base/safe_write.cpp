#include "base/safe_write.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/io_error.hpp"
#include "base/save_temp.hpp"
#include "base/unique_fd.hpp"

namespace quorvane {
namespace {

Failure os_failure(int error_number) { return Failure{io_error::from_errno(error_number)}; }

Outcome<Nothing> write_all(int fd, std::string_view bytes) {
  // Linux moves at most about 2 GiB per call; stay well below.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxChunk));
    if (done < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (done == 0) return Failure{io_error::kWriteZero};
    bytes.remove_prefix(static_cast<size_t>(done));
  }
  return Nothing{};
}

// A close error (NFS reports late write errors there) is a failed save. On
// Linux the descriptor is gone even after EINTR, so that one is not retried.
Outcome<Nothing> close_checked(UniqueFd& fd) {
  if (::close(fd.release()) != 0 && errno != EINTR) return os_failure(errno);
  return Nothing{};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

Outcome<std::string> link_text(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return os_failure(errno);
    if (static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// The name that opening `path` with O_CREAT would create: the path itself, or
// where its dangling symbolic links lead; the error such an open would give.
Outcome<std::string> name_to_create(std::string path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit before ELOOP
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (path.empty()) return os_failure(ENOENT);
    if (path.back() == '/') return os_failure(EISDIR);
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
      if (errno == ENOENT) return path;
      return os_failure(errno);
    }
    // Made meanwhile by someone else: the rename replaces it, as a later
    // save would.
    if (!S_ISLNK(named.st_mode)) return path;
    Outcome<std::string> target = link_text(path);
    if (!target) return target;
    path =
        target.value().starts_with('/') ? target.value() : folder_of(path) + "/" + target.value();
  }
  return os_failure(ELOOP);
}

// When no save file can be made or renamed into place, an existing file is
// written in place instead (a folder one may not write, a sticky folder, a
// file bind-mounted over another, a pseudo file system...). Not when the
// storage itself is failing or full: writing in place would then most likely
// fail too, half-way, the very loss this module prevents.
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

enum class Replacement { kDone, kWriteInPlace };

constexpr int kMaxAttempts = 3;

// Puts `bytes` under the name `real` through a save file. `existing` is the
// regular file it replaces, or null when there is none; only an existing file
// can be answered kWriteInPlace (and nothing has changed then).
Outcome<Replacement> save_through_temp(const std::string& real, const struct stat* existing,
                                       std::string_view bytes, const SaveMode& mode) {
  const bool keep_mode = existing != nullptr && mode.keep_mode;
  const std::string folder = folder_of(real);
  const std::string name = name_of(real);
  int error_number = 0;
  Outcome<SaveTemp> made =
      SaveTemp::create(folder, name, keep_mode ? 0600 : mode.new_file, &error_number);
  if (!made) {
    if (existing && !storage_trouble(error_number)) return Replacement::kWriteInPlace;
    return Failure{made.error()};
  }
  SaveTemp& temp = made.value();

  if (keep_mode) {
    // Keep the owner when allowed (root, or a group one belongs to); the new
    // file is ours otherwise. Ownership first: chown clears set-id bits.
    struct stat fresh {};
    if (::fstat(temp.fd(), &fresh) == 0 &&
        (fresh.st_uid != existing->st_uid || fresh.st_gid != existing->st_gid)) {
      [[maybe_unused]] const int ignored = ::fchown(temp.fd(), existing->st_uid, existing->st_gid);
    }
    // A file system that cannot take the permission bits would turn the file
    // into 0600 by the rename: better to write in place.
    if (::fchmod(temp.fd(), existing->st_mode & 07777) != 0) return Replacement::kWriteInPlace;
  }

  if (auto written = write_all(temp.fd(), bytes); !written) return Failure{written.error()};
  if (::fsync(temp.fd()) != 0 && errno != EINVAL) return os_failure(errno);
  if (auto closed = temp.close(); !closed) return Failure{closed.error()};

  if (::rename(temp.path().c_str(), real.c_str()) != 0) {
    if (existing && !storage_trouble(errno)) return Replacement::kWriteInPlace;
    return os_failure(errno);
  }
  temp.renamed();

  // Make the rename itself durable (the content is safe either way), then
  // clear what killed saves of this file left.
  if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
    ::fsync(dir.get());
    remove_stale_save_temps(dir.get(), name);
  }
  return Replacement::kDone;
}

// Errors of a space reservation that the write itself would meet.
bool reservation_refused(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EIO ||
         error_number == EFBIG;
}

Outcome<Nothing> write_in_place(UniqueFd& fd, const struct stat& target, std::string_view bytes) {
  if (!S_ISREG(target.st_mode)) {
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    return close_checked(fd);
  }
  // Reserve the room first, then write over the old bytes and cut what is
  // left of them: a full disk fails here with the old content whole. File
  // systems without fallocate (EOPNOTSUPP) are written without a reservation.
  const auto size = static_cast<off_t>(bytes.size());
  if (size > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      reservation_refused(errno)) {
    return os_failure(errno);
  }
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::ftruncate(fd.get(), size) != 0) return os_failure(errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_failure(errno);
  return close_checked(fd);
}

}  // namespace

Outcome<Nothing> write_whole_file(const std::string& path, std::string_view bytes,
                                  const SaveMode& mode) {
  if (path.find('\0') != std::string::npos) return Failure{io_error::kNulInPath};

  // Neither created nor truncated here: a new file appears only whole, and
  // the old content must survive until the new one is safe.
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (mode.wait_for_reader ? 0 : O_NONBLOCK);
  for (int attempt = 1;; ++attempt) {
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd) {
      if (errno != ENOENT) return os_failure(errno);
      const Outcome<std::string> name = name_to_create(path);
      if (!name) return Failure{name.error()};
      const Outcome<Replacement> made = save_through_temp(name.value(), nullptr, bytes, mode);
      if (!made) return Failure{made.error()};
      return Nothing{};
    }
    // Only the open was not to wait; the writes to a pipe must.
    if (!mode.wait_for_reader) {
      ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    struct stat target {};
    if (::fstat(fd.get(), &target) != 0) return os_failure(errno);

    if (S_ISREG(target.st_mode)) {
      const std::optional<std::string> real = real_target(path, target);
      // Another save replaced the file since the open: the name is what is
      // saved, so start again with the file it holds now.
      if (!real && attempt < kMaxAttempts) continue;
      if (real) {
        const Outcome<Replacement> replaced = save_through_temp(*real, &target, bytes, mode);
        if (!replaced) return Failure{replaced.error()};
        if (replaced.value() == Replacement::kDone) return Nothing{};
      }
    }
    return write_in_place(fd, target, bytes);
  }
}

}  // namespace quorvane
