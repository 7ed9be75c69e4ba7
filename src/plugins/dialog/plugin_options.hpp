#pragma once
// The page's options for the dialog plugin's operations, read from an
// invocation's arguments. Absent and null members take their defaults; a
// member of the wrong type is refused with the shell's argument error.
//
//   message: {"message": string (required), "title": string,
//             "kind": "info" | "warning" | "error",
//             "buttons": "ok" | "ok_cancel" | "yes_no",
//             "okLabel": string, "cancelLabel": string}
//   open:    {"directory": bool, "multiple": bool, "title": string,
//             "defaultPath": string,
//             "filters": [{"name": string, "extensions": [string, ...]}, ...]}
//   save:    {"title": string, "defaultPath": string, "filters": [...]}

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/outcome.hpp"
#include "plugins/dialog/dialog_options.hpp"

namespace quorvane::host::dialog {

Outcome<MessageOptions> message_options(const nlohmann::json& args, std::string_view command);
Outcome<ChooserOptions> open_options(const nlohmann::json& args, std::string_view command);
Outcome<ChooserOptions> save_options(const nlohmann::json& args, std::string_view command);

}  // namespace quorvane::host::dialog
