#pragma once
// The native file dialog service that the file-dialog plugin provides to
// commands. Its requests are plain data so commands can be tested without GTK.

#include <optional>
#include <string>
#include <vector>

namespace quorvane::host {

enum class DialogKind { pick_folder, open_file, save_file };

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "md", "table.md"
  bool operator==(const FileFilter&) const = default;
};

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::vector<FileFilter> filters;
  std::optional<std::string> suggested_name;
  std::optional<std::string> title;         // none: the service's default title
  std::optional<std::string> start_folder;  // none: the service's default folder
  bool operator==(const DialogRequest&) const = default;
};

// What the user confirmed: a local path (raw bytes) or a URI.
struct ChosenItem {
  enum class Kind { path, uri } kind = Kind::path;
  std::string text;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the dialog and blocks the calling worker thread until the user
  // closes it. Never called on the main thread. nullopt: cancelled.
  virtual std::optional<ChosenItem> run_blocking(const DialogRequest& request) = 0;
};

}  // namespace quorvane::host
