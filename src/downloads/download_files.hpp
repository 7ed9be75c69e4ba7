#pragma once
// Where downloads are written while they arrive and how they get their final
// name, without ever replacing or deleting a file that is not the download's
// own.
//
// The engine writes each download into a staging folder of its own, made for
// it inside the download folder (same file system, so the finished file can
// be moved rather than copied): ".quorvane-download-XXXXXX", mode 0700. The
// engine's own save refuses an existing destination and then deletes it; in
// a fresh private folder its destination never exists, so nothing but the
// download's own file is ever created or deleted there. Once complete, the
// file is moved next to the user's files under the first free name ("export
// (1).csv", …) by a move that fails instead of replacing anything.
//
// Each staging folder stays locked (flock) while its download runs, so a
// folder left by a run that ended mid-download (a crash, a kill) can be told
// from one in use, by this program or another copy of it, and removed.

#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"

namespace quorvane::host {

// The download folder: the configured one (XDG_DOWNLOAD_DIR, `configured`,
// may be null), or "<home>/Downloads" when none is configured, that is when
// it is missing, not an absolute path, or the home folder itself (how
// xdg-user-dirs marks a folder the user switched off).
std::string choose_download_folder(const char* configured, std::string_view home);

// Creates the folder and its missing parents (mode 0755 less the umask).
// Failure text: "<folder>: <system error>".
Outcome<Nothing> make_folder(const std::string& folder);

// How a finished download is moved to its final name. Each never replaces:
// a name that exists (a file, a folder, a link, even a dangling one) is
// passed over. File systems lack some of them; `publish` tries them in order.
enum class MoveMethod {
  rename_no_replace,  // renameat2(RENAME_NOREPLACE)
  hard_link,          // link, then unlink the staged name
  placeholder,        // claim the name with O_CREAT|O_EXCL, then rename onto it
};

// Highest " (n)" tried before giving up on a name.
inline constexpr unsigned kMaxNameNumber = 9999;

class StagedDownload {
 public:
  // Makes the staging folder for a download called `name` (a name from
  // download_file_name) in `folder`, which must exist.
  static Outcome<StagedDownload> create(const std::string& folder, const std::string& name);

  StagedDownload(StagedDownload&&) noexcept;
  StagedDownload& operator=(StagedDownload&&) noexcept;
  // Removes the staged file, if still there, and the staging folder.
  ~StagedDownload();

  // Where the engine is to write the download (a fixed short name: the
  // download's own comes with the move).
  const std::string& file_path() const { return file_path_; }

  // Moves the staged file into the download folder under the first free
  // name among name, "name (1)", …; returns its path. Failure text: why
  // (the system's error, or that every name up to kMaxNameNumber is taken).
  Outcome<std::string> publish();
  // The same with one method only (tests take each in turn).
  Outcome<std::string> publish(MoveMethod method);

 private:
  StagedDownload() = default;
  void remove_staging();
  // nullopt: the file system does not support the method.
  std::optional<Outcome<std::string>> move_with(MoveMethod method);

  std::string folder_;
  std::string name_;
  std::string staging_name_;
  std::string file_path_;
  UniqueFd folder_fd_;
  UniqueFd staging_fd_;  // holds the lock
  bool published_ = false;
};

// Removes the staging folders in `folder` that no running download holds:
// left by a run that ended mid-download. Takes only folders named like
// staging folders and only regular files in them; a folder holding anything
// else, or that cannot be locked, stays. Returns how many were removed.
int sweep_abandoned_downloads(const std::string& folder);

// The staging folders' name prefix (tests look for leftovers by it).
inline constexpr std::string_view kStagingPrefix = ".quorvane-download-";

}  // namespace quorvane::host
