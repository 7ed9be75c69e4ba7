/*
 * Judges whether the data folder's file system has room for the engine to save, and copies the
 * folder's files into a new scratch folder under a given parent. has_room_to_save reads statvfs;
 * copy_to_scratch walks the folder, recreating folders and copying regular files through copy_file
 * up to a byte limit, and removes its partial copy through remove_scratch on any failure.
 */
#include "runtime/full_disk.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/unique_fd.hpp"

namespace quorvane::host {
namespace {

namespace fs = std::filesystem;

// Enough for the engine to open its databases' logs and write a few pages.
constexpr std::uintmax_t kRoomBytes = 4ull * 1024 * 1024;
constexpr std::uintmax_t kRoomInodes = 16;

Failure cannot_copy(const std::string& what, const std::error_code& error) {
  return Failure{"cannot copy " + what + ": " + error.message()};
}

std::error_code copy_file(const fs::path& from, const fs::path& to, fs::perms mode) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!in) return {errno, std::generic_category()};
  // O_EXCL refuses to write into a file that already exists; the mode keeps the source's
  // permission bits.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      static_cast<mode_t>(mode & fs::perms::all)));
  if (!out) return {errno, std::generic_category()};
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {errno, std::generic_category()};
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      // A write of zero bytes is reported as ENOSPC, so the loop cannot spin without progress.
      if (put <= 0) return {put < 0 ? errno : ENOSPC, std::generic_category()};
      done += put;
    }
  }
}

}  // namespace

bool has_room_to_save(const std::string& folder) {
  struct statvfs room {};
  if (::statvfs(folder.c_str(), &room) != 0) return true;  // nothing known: let the engine try
  // Free bytes for unprivileged users: f_bavail blocks of f_frsize bytes, e.g. 1000 × 4096 =
  // 4096000, just under the 4194304 needed.
  const std::uintmax_t bytes = std::uintmax_t(room.f_bavail) * room.f_frsize;
  // Some file systems (btrfs) count no inodes at all: f_files is 0 there.
  const bool inodes = room.f_files == 0 || room.f_favail >= kRoomInodes;
  return bytes >= kRoomBytes && inodes;
}

Outcome<std::string> copy_to_scratch(const std::string& folder, const std::string& parent,
                                     std::uintmax_t limit) {
  // mkdtemp replaces the six X's in place, so scratch holds the created folder's name afterwards.
  std::string scratch = parent + "/quorvane-organizer-full-disk-XXXXXX";
  if (!::mkdtemp(scratch.data())) {
    return cannot_copy("the data folder to " + parent, {errno, std::generic_category()});
  }
  std::error_code error;
  std::uintmax_t total = 0;
  const fs::path from(folder);
  fs::recursive_directory_iterator walk(from, fs::directory_options::none, error);
  while (!error && walk != fs::recursive_directory_iterator()) {
    const fs::directory_entry& entry = *walk;
    const fs::path to = fs::path(scratch) / fs::relative(entry.path(), from);
    const fs::file_status status = entry.symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) {
      fs::create_directory(to, error);
    } else if (fs::is_regular_file(status)) {
      total += entry.file_size(error);
      // The sum grows file by file before each copy, so the copy stops at the first file that
      // takes it past limit, and everything copied so far is removed.
      if (!error && total > limit) error = std::make_error_code(std::errc::file_too_large);
      if (!error) error = copy_file(entry.path(), to, status.permissions());
    }
    // Links, pipes and devices are no store of the engine's: left out.
    if (!error) walk.increment(error);
  }
  if (error) {
    remove_scratch(scratch);
    return cannot_copy("the data folder " + folder, error);
  }
  return scratch;
}

void remove_scratch(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace quorvane::host
