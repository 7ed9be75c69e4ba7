#pragma once
// The file-dialog plugin: native folder, open and save dialogs and message
// boxes over GTK. It places a DialogService in managed state for commands, and
// answers "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save".

#include <memory>

#include "runtime/plugin.hpp"

namespace quorvane::host {

std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace quorvane::host
