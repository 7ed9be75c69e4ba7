/*
 * Builds the two end-of-download notices, from a saved path or from a failure reason. Each logs a
 * line through report, then shows a desktop notice. Only the saved one gets a click action, which
 * reveals the file using the click's activation token and logs any error the opener returns.
 */
#include "downloads/gtk/download_notices.hpp"

#include <glib.h>

#include <optional>

#include "base/report.hpp"
#include "notifications/gtk/desktop_notifier.hpp"
#include "plugins/opener/gtk/launch.hpp"

namespace quorvane::host {
namespace {

// The folder is shown relative to home: with home "/home/u", a file in "/home/u/Downloads" gives
// "~/Downloads" and one right in home gives "~". The trailing "/" keeps "/home/u2" from matching.
std::string display_folder(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('/'));
  const std::string home = g_get_home_dir();
  if (folder == home) return "~";
  if (folder.starts_with(home + "/")) return "~" + folder.substr(home.size());
  return folder;
}

// A path without "/" yields the whole path, as npos + 1 wraps to 0.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void announce_download_saved(const std::string& path) {
  report("downloaded ", path);
  // A click shows the file in its folder; the file manager gets the click's
  // token, so that its window comes forward, as a browser's does.
  show_notice({.summary = "Downloaded " + base_name(path),
               .body = "In " + display_folder(path),
               .category = "transfer.complete",
               .click_label = "Show in Folder"},
              {.clicked =
                   [path](const std::string& activation_token) {
                     opener::reveal_in_file_manager(
                         path,
                         [](std::optional<std::string> error) {
                           if (error) report(*error);
                         },
                         activation_token);
                   },
               .closed = nullptr});
}

void announce_download_failed(const std::string& name, const std::string& reason) {
  report("download of ", name, " failed: ", reason);
  show_notice({.summary = "Download of " + name + " failed",
               .body = reason,
               .category = "transfer.error",
               .click_label = ""},
              {});
}

}  // namespace quorvane::host
