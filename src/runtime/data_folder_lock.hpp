#pragma once
// One engine at a time on a data folder. Two engines on one folder each keep
// their own picture of the site storage and write it back over the other's:
// localStorage and IndexedDB written by one were gone after both closed.
//
// The lock is an flock on the folder itself: it needs no file of its own, so
// it works on a full disk and leaves nothing behind, and it goes with the
// process however that ends (a crash, SIGKILL).

#include <optional>
#include <string>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"

namespace quorvane::host {

class DataFolderLock {
 public:
  // Takes the lock when it is free; nullopt while another process holds it.
  static Outcome<std::optional<DataFolderLock>> try_take(const std::string& folder);
  // Waits until the process that holds the lock lets it go, then takes it.
  static Outcome<DataFolderLock> wait_for(const std::string& folder);

 private:
  explicit DataFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quorvane::host
