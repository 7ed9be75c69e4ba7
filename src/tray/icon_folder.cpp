#include "tray/icon_folder.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "base/io_error.hpp"
#include "base/random_token.hpp"

namespace quorvane {
namespace {

// mkdir -p with mode 0700; an existing folder (or anything else of the name:
// opening it says what it is) is left as it is.
void make_with_parents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(path.c_str(), 0700);
}

}  // namespace

Outcome<UniqueFd> open_icon_folder(const std::string& path, IconFolderKind kind) {
  if (path.empty() || path.front() != '/') {
    return Failure{"the folder \"" + path + "\" is not an absolute path"};
  }
  make_with_parents(path);
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) {
      return Failure{"\"" + path + "\" is not a folder (a link or a file)"};
    }
    return Failure{"the folder \"" + path + "\": " + io_error::from_errno(error)};
  }
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) {
    return Failure{"the folder \"" + path + "\": " + io_error::from_errno(errno)};
  }
  if (info.st_uid != ::geteuid()) {
    return Failure{"the folder \"" + path + "\" belongs to another user"};
  }
  const mode_t closed = kind == IconFolderKind::kPrivate ? 077 : 022;
  if ((info.st_mode & closed) != 0) {
    return Failure{"the folder \"" + path + "\" is open to other users"};
  }
  return folder;
}

Outcome<NewIconFile> create_icon_file(int folder, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    std::string stem;
    try {
      // 64 of the token's bits: a name nobody can guess, and short.
      stem = std::string(prefix) + host::random_token().substr(0, 16);
    } catch (const std::runtime_error& error) {
      return Failure{error.what()};
    }
    const std::string name = stem + ".png";
    UniqueFd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) return NewIconFile{std::move(fd), std::move(stem)};
    // A name taken already (64 random bits: someone guessed, or planted
    // many): another name. Anything else is final.
    if (errno != EEXIST || attempt >= 8) return Failure{io_error::from_errno(errno)};
  }
}

}  // namespace quorvane
