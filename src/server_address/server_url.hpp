#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

// The build-time default address of the remote application.
std::string_view default_server_url();

// QUORVANE_SERVER_URL, else server_url of ~/.config/quorvane-organizer/config.json,
// else the default. Never fails; evaluated anew at every call.
std::string get_server_url();

// The start page opens only web (http or https) addresses; any other text
// would run with its rights (javascript:) or load it again, so it opens the
// default instead. This is the line that tells the user so, or nullopt for
// an address it opens.
std::optional<std::string> unusable_address_note(std::string_view address);

}  // namespace quorvane::shell
