#include "file_associations/file_associations.hpp"

#include <errno.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "base/io_error.hpp"
#include "base/safe_write.hpp"
#include "base/utf8.hpp"
#include "base/whole_file.hpp"
#include "file_associations/desktop_entry.hpp"
#include "file_associations/mime_defaults.hpp"
#include "file_associations/registration.hpp"

extern char** environ;

namespace quorvane::desktop {
namespace {

constexpr std::string_view kApplicationsFolder = ".local/share/applications";
constexpr std::string_view kConfigFolder = ".config";
constexpr std::string_view kDefaultsFileName = "mimeapps.list";

// An empty base leaves the path relative to the working directory.
std::string joined(std::string_view base, std::string_view relative) {
  std::string path(base);
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(relative);
  return path;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder holding `path`, or nullopt for the root. A path without a slash
// has the working directory, written "", as its parent.
std::optional<std::string> parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (path == "/") return std::nullopt;
  size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  return end == 0 ? std::string("/") : path.substr(0, end);
}

// mkdir -p: creates missing parents first, accepts folders that exist (also
// one made meanwhile by someone else). Returns 0 or the error number.
int make_folders(const std::string& path) {
  if (path.empty()) return 0;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error != ENOENT) return is_directory(path) ? 0 : error;
  const std::optional<std::string> parent = parent_of(path);
  if (!parent) return error;
  if (const int parent_error = make_folders(*parent)) return parent_error;
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  error = errno;
  return is_directory(path) ? 0 : error;
}

// mkdir -p with the failure worded as the page sees it.
Outcome<Nothing> make_folders_for(const std::string& path) {
  if (const int error = make_folders(path)) return Failure{"mkdir: " + io_error::from_errno(error)};
  return Nothing{};
}

// The defaults file's text, empty when there is no such file. A file that is
// there but unreadable or not UTF-8 is an error, so that it is never replaced
// by our block alone.
Outcome<std::string> read_defaults(const std::string& path) {
  Outcome<std::string> text = read_whole_text(path);
  if (text) return text;
  // ENOTDIR: a file stands where the folder should be, so the defaults file
  // cannot exist either; creating its folder will report that.
  if (text.error() == io_error::from_errno(ENOENT) ||
      text.error() == io_error::from_errno(ENOTDIR)) {
    return std::string();
  }
  return Failure{"Lecture impossible de " + utf8::lossy(path) + " : " + text.error()};
}

// Its absence, failure or exit status changes nothing: the files are written
// and desktops that do not read the database still see the entry.
void refresh_desktop_database(const std::string& applications_folder) {
  std::string program = "update-desktop-database";
  std::string folder = applications_folder;
  char* arguments[] = {program.data(), folder.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string running_executable_text() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return "quorvane-ledgix";
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return utf8::lossy(path);
    }
    path.resize(path.size() * 2);
  }
}

Outcome<std::string> register_desktop_entry(const std::string& executable) {
  const std::string entry = desktop_entry_text(executable);

  const char* home = ::getenv("HOME");
  if (home == nullptr || !utf8::is_valid(home)) return Failure{"HOME introuvable"};

  const std::string applications = joined(home, kApplicationsFolder);
  const std::string entry_file = joined(applications, kEntryFileName);
  const std::string config = joined(home, kConfigFolder);
  const std::string defaults_file = joined(config, kDefaultsFileName);

  if (auto made = make_folders_for(applications); !made.ok()) return Failure{made.error()};
  if (auto written = write_whole_file(entry_file, entry); !written) {
    return Failure{"écriture .desktop : " + written.error()};
  }

  const Outcome<std::string> defaults = read_defaults(defaults_file);
  if (!defaults) return Failure{defaults.error()};
  const std::string text = with_default_application(defaults.value(), kEntryFileName, kMimeTypes);

  if (auto made = make_folders_for(config); !made.ok()) return Failure{made.error()};
  // A file that already says all this is left as it is (a read-only one too).
  if (text != defaults.value()) {
    if (auto written = write_whole_file(defaults_file, text); !written) {
      return Failure{"écriture mimeapps : " + written.error()};
    }
  }

  refresh_desktop_database(applications);
  return "Associations créées : " + utf8::lossy(entry_file) +
         " (relancez le gestionnaire de fichiers)";
}

Outcome<std::string> associate_files() { return register_desktop_entry(running_executable_text()); }

}  // namespace quorvane::desktop
