#include "runtime/data_folder.hpp"

#include <errno.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvane::host {
namespace {

// $HOME, else the user's home folder in the password database: without
// HOME (a start through `env -i`, a service) the folder must not follow
// the working directory, or each start from elsewhere loses the login.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "";
}

std::string data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;  // relative values are ignored, as XDG says
  std::string path = home_folder();
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path + ".local/share";
}

Failure cannot_create(const std::string& path, int error) {
  return Failure{"cannot create the data folder " + path + ": " + strerror(error)};
}

// What stands at the folder's name when it is not a folder: a session on
// it would forget everything, so start-up stops and says why.
Failure unusable(const std::string& folder, const struct stat& seen) {
  if (S_ISLNK(seen.st_mode)) {
    std::vector<char> target(4096);
    const ssize_t length = ::readlink(folder.c_str(), target.data(), target.size() - 1);
    const std::string to = length > 0 ? std::string(target.data(), size_t(length)) : "?";
    return Failure{"the data folder " + folder + " is a link to " + to +
                   ", which is not a folder that can be opened"};
  }
  return Failure{"the data folder " + folder +
                 " cannot be used: something that is not a folder has its name"};
}

}  // namespace

Outcome<std::string> ensure_data_folder(const std::string& identifier) {
  const std::string folder = data_home() + "/" + identifier;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    // A link to a folder is the user's choice; a dangling one, a file or
    // anything else in the way is not a data folder.
    struct stat target {};
    if (::stat(folder.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return folder;
    return unusable(folder, info);
  }

  // mkdir -p: each missing component in turn.
  for (size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return cannot_create(folder, errno);
  }
  if (::stat(folder.c_str(), &info) != 0) return cannot_create(folder, errno);
  if (!S_ISDIR(info.st_mode)) return cannot_create(folder, ENOTDIR);
  return folder;
}

}  // namespace quorvane::host
