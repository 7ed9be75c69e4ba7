#pragma once
// The host commands that page script may invoke, by exact name.

#include "bridge/invocation.hpp"
#include "runtime/app_handle.hpp"

namespace quorvane::commands {

// Returns false, without answering, for a name that is not a command;
// otherwise the invocation is answered (now, or later from the worker pool).
bool handle_command(host::Invocation& invocation, host::AppHandle& app);

}  // namespace quorvane::commands
