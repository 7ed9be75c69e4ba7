#pragma once
// The link-opener plugin: opens addresses with the desktop's default handler
// ("plugin:opener|open_url", limited to the opener scope), reveals an item in
// the file manager ("plugin:opener|reveal_item_in_dir"), and its page script
// sends link clicks meant for a new window to open_url.

#include <memory>

#include "runtime/plugin.hpp"

namespace quorvane::host {

std::unique_ptr<Plugin> make_opener_plugin();

}  // namespace quorvane::host
