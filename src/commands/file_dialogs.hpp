#pragma once
// The three dialog commands. Each blocks its worker until the user closes the
// dialog; nullopt means cancelled.

#include <optional>
#include <string>

#include "base/outcome.hpp"
#include "plugins/dialog/dialog_service.hpp"

namespace quorvane::commands {

host::DialogRequest folder_dialog_request();
host::DialogRequest open_dialog_request();
host::DialogRequest save_dialog_request(const std::string& filename);

// A chosen item as reply text: a local path, or the path a file: URI names.
// "Chemin invalide : URL is not a valid path" when it names none.
Outcome<std::string> chosen_item_to_path(const host::ChosenItem& item);

Outcome<std::optional<std::string>> pick_directory(host::DialogService& dialogs);
Outcome<std::optional<std::string>> pick_open_path(host::DialogService& dialogs);
Outcome<std::optional<std::string>> pick_save_path(host::DialogService& dialogs,
                                                   const std::string& filename);

}  // namespace quorvane::commands
