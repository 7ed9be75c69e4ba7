#include "commands/file_dialogs.hpp"

namespace quorvane::commands {

host::DialogRequest folder_dialog_request() { return {}; }
host::DialogRequest open_dialog_request() { return {}; }
host::DialogRequest save_dialog_request(const std::string&) { return {}; }
Outcome<std::string> chosen_item_to_path(const host::ChosenItem&) {
  return Failure{"not implemented"};
}
Outcome<std::optional<std::string>> pick_directory(host::DialogService&) {
  return Failure{"not implemented"};
}
Outcome<std::optional<std::string>> pick_open_path(host::DialogService&) {
  return Failure{"not implemented"};
}
Outcome<std::optional<std::string>> pick_save_path(host::DialogService&, const std::string&) {
  return Failure{"not implemented"};
}

}  // namespace quorvane::commands
