#pragma once

#include <string>
#include <string_view>

namespace quorvane::shell {

// The build-time default address of the remote application.
std::string_view default_server_url();

// QUORVANE_SERVER_URL, else server_url of ~/.config/quorvane-organizer/config.json,
// else the default. Never fails; evaluated anew at every call.
std::string get_server_url();

}  // namespace quorvane::shell
