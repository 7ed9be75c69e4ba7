#include "commands/directories.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/io_error.hpp"
#include "base/utf8.hpp"

namespace quorvane::commands {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Byte order with bytes taken as unsigned, so "é" (0xC3 ...) sorts after
// every ASCII name whatever the signedness of char.
bool unsigned_bytes_less(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  const int order = ::memcmp(a.data(), b.data(), common);  // memcmp compares unsigned char
  return order != 0 ? order < 0 : a.size() < b.size();
}

}  // namespace

Outcome<std::vector<std::string>> list_dir(const std::string& path, const std::string& ext) {
  const auto failure = [&](const std::string& text) {
    return Failure{"Lecture du dossier " + path + " impossible : " + text};
  };
  if (path.find('\0') != std::string::npos) return failure(io_error::kNulInPath);
  DirHandle dir(::opendir(path.c_str()));
  if (!dir) return failure(io_error::from_errno(errno));

  std::vector<std::string> names;
  const int dir_fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    // A failing read of the listing ends it with what was gathered: going on
    // would repeat the same failing read.
    if (!entry) break;
    if (is_dot_entry(entry->d_name)) continue;
    std::string name = utf8::lossy(entry->d_name);
    if (!name.ends_with(ext)) continue;
    // Relative to the open folder rather than path + "/" + name: the same
    // answer (links followed, search permission required), one lookup less.
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(std::move(name));
  }
  std::stable_sort(names.begin(), names.end(), unsigned_bytes_less);
  return names;
}

bool dir_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace quorvane::commands
