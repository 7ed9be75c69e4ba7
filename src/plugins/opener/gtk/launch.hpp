#pragma once
// Handing addresses and folders to the desktop. Main thread only; the work is
// asynchronous and `done` runs once on the main thread with nullopt on
// success or the error text.

#include <functional>
#include <optional>
#include <string>

namespace quorvane::host::opener {

using LaunchDone = std::function<void(std::optional<std::string> error)>;

// Both are for a click of the user's, and let the program they start take
// the focus (launch_context.hpp): `activation_token` is the one the desktop
// sent for a click on something of its own (a notification); empty, the
// click was in our window.

// Opens the address with the desktop's default handler for its scheme (or
// through the desktop portal when the program runs sandboxed).
void launch_default_for_uri(const std::string& uri, LaunchDone done,
                            const std::string& activation_token = {});

// Shows `path` selected in the file manager (org.freedesktop.FileManager1
// ShowItems on the session bus); when no file manager answers in time, opens
// the folder that holds it instead.
void reveal_in_file_manager(const std::string& path, LaunchDone done,
                            const std::string& activation_token = {});

}  // namespace quorvane::host::opener
