#pragma once
// A data folder on a full disk. The engine, unable to open a database's log
// there, takes the database for empty and deletes it as it closes: one run
// on a full disk lost the local storage of every earlier run. So on a full
// disk the engine is given a copy of the folder in a scratch folder elsewhere
// (the user's runtime folder, in memory): the login and the stored data are
// there for the session, the folder itself is never touched, and what the
// session stores is forgotten, which the window tells the user.

#include <cstdint>
#include <string>

#include "base/outcome.hpp"

namespace quorvane::host {

// Room for the engine to save: a few MiB of free blocks, and free inodes on
// file systems that count them.
bool has_room_to_save(const std::string& folder);

// The most a scratch copy takes: a data folder larger than this is not copied.
inline constexpr std::uintmax_t kScratchCopyLimit = 256ull * 1024 * 1024;

// Copies the folders and regular files under `folder` into a new private
// folder (0700) under `parent`; its path. Nothing half-copied stays on failure.
Outcome<std::string> copy_to_scratch(const std::string& folder, const std::string& parent,
                                     std::uintmax_t limit = kScratchCopyLimit);

// Removes a scratch copy (links are removed, never followed).
void remove_scratch(const std::string& path);

}  // namespace quorvane::host
