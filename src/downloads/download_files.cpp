#include "downloads/download_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/io_error.hpp"
#include "downloads/download_names.hpp"

namespace quorvane::host {
namespace {

// A fresh staging folder can be taken by a sweep between its creation and
// its lock; past a few such rare losses something else is wrong.
constexpr int kStagingAttempts = 8;
// What the engine writes in the staging folder: this name, and while the
// data arrives the same with ".wkdownload" appended. Short, so that a final
// name of the longest kind still fits once it gets there.
constexpr char kStagedName[] = "download";

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `fd` is still what `name` in `folder_fd` names.
bool still_named(int folder_fd, const std::string& name, int fd) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 &&
         fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, named);
}

bool unsupported_by_file_system(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EPERM;
}

// The entries of a folder, read before anything in it changes.
std::vector<std::string> entries(int folder_fd) {
  std::vector<std::string> names;
  const int copy = dup(folder_fd);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Removes the regular files of a staging folder; false when it holds
// anything else, which then stays.
bool empty_staging(int staging_fd) {
  for (const auto& name : entries(staging_fd)) {
    struct stat status {};
    if (fstatat(staging_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode)) return false;
    unlinkat(staging_fd, name.c_str(), 0);
  }
  return true;
}

}  // namespace

std::string choose_download_folder(const char* configured, std::string_view home) {
  const std::string home_folder = without_trailing_slashes(std::string(home));
  if (configured && configured[0] == '/') {
    std::string folder = without_trailing_slashes(configured);
    if (folder != home_folder) return folder;
  }
  return (home_folder == "/" ? "" : home_folder) + "/Downloads";
}

Outcome<Nothing> make_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Failure{folder + ": " + io_error::from_errno(error.value())};
  return Nothing{};
}

Outcome<StagedDownload> StagedDownload::create(const std::string& folder, const std::string& name) {
  StagedDownload staged;
  staged.folder_ = folder;
  staged.name_ = name;
  staged.folder_fd_ = UniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!staged.folder_fd_) return Failure{folder + ": " + io_error::from_errno(errno)};
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    std::string pattern = folder + "/" + std::string(kStagingPrefix) + "XXXXXX";
    if (!mkdtemp(pattern.data())) return Failure{folder + ": " + io_error::from_errno(errno)};
    std::string staging_name = pattern.substr(folder.size() + 1);
    UniqueFd staging(openat(staged.folder_fd_.get(), staging_name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging) {
      const int error = errno;
      if (error == ENOENT) continue;  // swept already
      unlinkat(staged.folder_fd_.get(), staging_name.c_str(), AT_REMOVEDIR);
      return Failure{folder + ": " + io_error::from_errno(error)};
    }
    // A sweep that saw the folder before this lock holds it, and removes
    // it: start again. A file system without locks is used unlocked (and
    // sweeps leave its folders alone).
    if (flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (!still_named(staged.folder_fd_.get(), staging_name, staging.get())) continue;
    staged.staging_name_ = std::move(staging_name);
    staged.staging_fd_ = std::move(staging);
    staged.file_path_ = folder + "/" + staged.staging_name_ + "/" + kStagedName;
    return staged;
  }
  return Failure{folder + ": the download's folder was taken away again and again"};
}

StagedDownload::StagedDownload(StagedDownload&&) noexcept = default;

StagedDownload& StagedDownload::operator=(StagedDownload&& other) noexcept {
  if (this != &other) {
    remove_staging();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    staging_name_ = std::move(other.staging_name_);
    file_path_ = std::move(other.file_path_);
    folder_fd_ = std::move(other.folder_fd_);
    staging_fd_ = std::move(other.staging_fd_);
    published_ = other.published_;
  }
  return *this;
}

StagedDownload::~StagedDownload() { remove_staging(); }

void StagedDownload::remove_staging() {
  if (!staging_fd_ || !folder_fd_) return;
  // Only the engine writes there, and only the download's own file (its
  // partial form, or once published at most a second link to it).
  empty_staging(staging_fd_.get());
  unlinkat(folder_fd_.get(), staging_name_.c_str(), AT_REMOVEDIR);
  staging_fd_.reset();
}

Outcome<std::string> StagedDownload::publish() {
  for (const auto method :
       {MoveMethod::rename_no_replace, MoveMethod::hard_link, MoveMethod::placeholder}) {
    if (auto moved = move_with(method)) return std::move(*moved);
  }
  return Failure{"this file system cannot move the file without replacing another"};
}

Outcome<std::string> StagedDownload::publish(MoveMethod method) {
  if (auto moved = move_with(method)) return std::move(*moved);
  return Failure{"this file system cannot move the file without replacing another"};
}

std::optional<Outcome<std::string>> StagedDownload::move_with(MoveMethod method) {
  if (published_ || !staging_fd_) return Outcome<std::string>(Failure{"nothing to move"});
  const int from = staging_fd_.get();
  const int to = folder_fd_.get();
  const char* staged = kStagedName;
  for (unsigned n = 0; n <= kMaxNameNumber; ++n) {
    const std::string candidate = numbered_file_name(name_, n);
    const char* target = candidate.c_str();
    int result = -1;
    switch (method) {
      case MoveMethod::rename_no_replace:
        result = renameat2(from, staged, to, target, RENAME_NOREPLACE);
        break;
      case MoveMethod::hard_link:
        result = linkat(from, staged, to, target, 0);
        if (result == 0) unlinkat(from, staged, 0);
        break;
      case MoveMethod::placeholder: {
        // Last resort: the name is claimed exclusively first, so the rename
        // only ever replaces the empty file made here a moment before.
        UniqueFd claim(
            openat(to, target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!claim) break;
        result = renameat(from, staged, to, target);
        if (result != 0) {
          const int error = errno;
          if (still_named(to, candidate, claim.get())) unlinkat(to, target, 0);
          errno = error;
        }
        break;
      }
    }
    if (result == 0) {
      published_ = true;
      return Outcome<std::string>(folder_ + "/" + candidate);
    }
    if (errno == EEXIST) continue;
    if (method != MoveMethod::placeholder && unsupported_by_file_system(errno)) {
      return std::nullopt;
    }
    return Outcome<std::string>(Failure{io_error::from_errno(errno)});
  }
  return Outcome<std::string>(
      Failure{"every name up to \"" + numbered_file_name(name_, kMaxNameNumber) + "\" is taken"});
}

int sweep_abandoned_downloads(const std::string& folder) {
  UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return 0;
  int removed = 0;
  for (const auto& name : entries(folder_fd.get())) {
    if (!name.starts_with(kStagingPrefix)) continue;
    UniqueFd staging(
        openat(folder_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staging) continue;
    struct stat status {};
    if (fstat(staging.get(), &status) != 0 || status.st_uid != geteuid()) continue;
    // Locked: a download runs there. Unlockable: nothing tells.
    if (flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!still_named(folder_fd.get(), name, staging.get())) continue;
    if (empty_staging(staging.get()) &&
        unlinkat(folder_fd.get(), name.c_str(), AT_REMOVEDIR) == 0) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace quorvane::host
