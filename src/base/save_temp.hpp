#pragma once
// The hidden file a save writes before it takes the real file's name, and the
// clean-up of those that a killed save left behind.
//
// "<folder>/.<name>.quorvane-XXXXXX": hidden, beside the file (so the rename
// stays on one file system), and recognisable as ours. Its save holds an
// exclusive flock on it from creation to rename; a kill ends the lock with the
// process. So a file of that form that we own, with one link, and whose lock
// can be taken, belongs to no save still running: the next save of the same
// file removes it. Nothing else is ever removed (paths are the page's own, so
// there is no folder to sweep at start).

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"

namespace quorvane {

// ".<name>.quorvane-" for the file `name`: the part of a save file's name
// before its six random characters. A long name is shortened (on a UTF-8
// boundary) so that the whole fits the 255-byte limit of a name.
std::string save_temp_prefix(std::string_view name);

// Whether `entry` is the name of a save file of the file `name`.
bool is_save_temp_of(std::string_view entry, std::string_view name);

class SaveTemp {
 public:
  // Creates a new save file in `folder` for the file `name`, with `mode` less
  // the umask, and locks it. The failure message is the I/O error text; the
  // error number is kept for the caller to judge.
  static Outcome<SaveTemp> create(const std::string& folder, std::string_view name, mode_t mode,
                                  int* error_number);

  SaveTemp(SaveTemp&& other) noexcept
      : path_(std::exchange(other.path_, {})),
        fd_(std::move(other.fd_)),
        lock_(std::move(other.lock_)) {}
  SaveTemp& operator=(SaveTemp&&) = delete;
  SaveTemp(const SaveTemp&) = delete;
  SaveTemp& operator=(const SaveTemp&) = delete;
  // Removes the file unless it took its name.
  ~SaveTemp();

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Closes the descriptor written through, reporting a late write error
  // (network file systems report one there). The lock stays until release.
  Outcome<Nothing> close();
  // The file has its final name: nothing to remove, and the lock can go.
  void renamed();

 private:
  SaveTemp(std::string path, UniqueFd fd, UniqueFd lock)
      : path_(std::move(path)), fd_(std::move(fd)), lock_(std::move(lock)) {}

  std::string path_;
  UniqueFd fd_;
  UniqueFd lock_;  // the same open file: holds the flock after fd_ is closed
};

// Removes the save files of `name` in the folder open as `folder_fd` that no
// running save holds (see above).
void remove_stale_save_temps(int folder_fd, std::string_view name);

}  // namespace quorvane
