/*
 * Takes an exclusive flock on a descriptor of the data folder itself, either at once (try_take) or
 * by blocking (wait_for). Both open the folder through open_folder, retry flock while a signal
 * interrupts it (EINTR), and hand the descriptor to a DataFolderLock, whose UniqueFd keeps the
 * lock for as long as the object lives.
 */
#include "runtime/data_folder_lock.hpp"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>

namespace quorvane::host {
namespace {

Failure cannot_lock(const std::string& folder, int error) {
  return Failure{"cannot lock the data folder " + folder + ": " + strerror(error)};
}

// Close-on-exec: a helper process the engine starts must not keep the
// folder locked after this process has gone.
Outcome<UniqueFd> open_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return cannot_lock(folder, errno);
  return fd;
}

}  // namespace

Outcome<std::optional<DataFolderLock>> DataFolderLock::try_take(const std::string& folder) {
  auto fd = open_folder(folder);
  if (!fd.ok()) return Failure{fd.error()};
  // EWOULDBLOCK means another process holds the lock, not a failure: the caller gets an empty
  // optional and decides whether to wait.
  while (::flock(fd.value().get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<DataFolderLock>();
    if (errno != EINTR) return cannot_lock(folder, errno);
  }
  return std::optional<DataFolderLock>(DataFolderLock(std::move(fd).value()));
}

Outcome<DataFolderLock> DataFolderLock::wait_for(const std::string& folder) {
  auto fd = open_folder(folder);
  if (!fd.ok()) return Failure{fd.error()};
  while (::flock(fd.value().get(), LOCK_EX) != 0) {
    if (errno != EINTR) return cannot_lock(folder, errno);
  }
  return DataFolderLock(std::move(fd).value());
}

}  // namespace quorvane::host
