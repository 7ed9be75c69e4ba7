#include "base/save_temp.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "base/io_error.hpp"
#include "base/random_token.hpp"

namespace quorvane {
namespace {

constexpr std::string_view kMarker = ".quorvane-";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_random_part(std::string_view text) {
  if (text.size() != kRandomLength) return false;
  for (const char c : text) {
    if (kAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Six of the token's hex digits, all of them characters of the form: the name
// only has to be new, and O_EXCL makes sure it is.
std::string random_part() { return host::random_token().substr(0, kRandomLength); }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `entry` if it is a save file that no save holds: ours, a plain file
// with one link, and its lock free. The lock is taken on the file the name
// leads to and the name checked again under it, so a save that starts or
// renames meanwhile keeps its file.
void remove_if_abandoned(int folder_fd, const char* entry) {
  struct stat named {};
  if (::fstatat(folder_fd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(named.st_mode) || named.st_nlink != 1 || named.st_uid != ::geteuid()) return;
  UniqueFd fd(
      ::openat(folder_fd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !same_file(opened, named)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat again {};
  if (::fstatat(folder_fd, entry, &again, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(again, opened)) {
    return;
  }
  ::unlinkat(folder_fd, entry, 0);
}

}  // namespace

std::string save_temp_prefix(std::string_view name) {
  constexpr size_t kMaxNameKept = 200;
  size_t kept = name.size();
  if (kept > kMaxNameKept) {
    kept = kMaxNameKept;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string prefix = ".";
  prefix.append(name.substr(0, kept)).append(kMarker);
  return prefix;
}

bool is_save_temp_of(std::string_view entry, std::string_view name) {
  const std::string prefix = save_temp_prefix(name);
  return entry.starts_with(prefix) && is_random_part(entry.substr(prefix.size()));
}

Outcome<SaveTemp> SaveTemp::create(const std::string& folder, std::string_view name, mode_t mode,
                                   int* error_number) {
  const std::string base = folder + "/" + save_temp_prefix(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path;
    try {
      path = base + random_part();
    } catch (const std::runtime_error&) {
      *error_number = ENOSYS;  // a kernel without getrandom
      return Failure{io_error::from_errno(ENOSYS)};
    }
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      *error_number = errno;
      return Failure{io_error::from_errno(errno)};
    }
    // Held by a sweeper that found it before we locked it: that one removes
    // it (or already has, leaving no link); take another name.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    struct stat created {};
    if (::fstat(fd.get(), &created) == 0 && created.st_nlink == 0) continue;
    // A file system without flock: sweepers cannot lock it either, and leave it.
    UniqueFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    return SaveTemp(std::move(path), std::move(fd), std::move(lock));
  }
  *error_number = EEXIST;
  return Failure{io_error::from_errno(EEXIST)};
}

SaveTemp::~SaveTemp() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Outcome<Nothing> SaveTemp::close() {
  // On Linux the descriptor is gone even after EINTR, so that is no failure.
  if (::close(fd_.release()) != 0 && errno != EINTR) return Failure{io_error::from_errno(errno)};
  return Nothing{};
}

void SaveTemp::renamed() {
  path_.clear();
  lock_.reset();
}

void remove_stale_save_temps(int folder_fd, std::string_view name) {
  DIR* listing = ::fdopendir(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_save_temp_of(entry->d_name, name)) remove_if_abandoned(folder_fd, entry->d_name);
  }
  ::closedir(listing);
}

}  // namespace quorvane
