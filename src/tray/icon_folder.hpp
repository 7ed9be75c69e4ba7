#pragma once
// Where the tray's icon files go. Hosts that read icons by name need a file,
// and the folder is a shared place: the runtime folder, where anyone may have
// made the folder first, or one a page chose. So nothing found there is
// trusted: the folder must be the user's own and closed to others, and each
// file is new, of a name nobody can guess, made without following links.

#include <string>
#include <string_view>

#include "base/outcome.hpp"
#include "base/unique_fd.hpp"

namespace quorvane {

enum class IconFolderKind {
  kPrivate,  // ours alone: made 0700, refused with any access for others
  kChosen,   // a page's: refused when others may change what is in it
};

// Opens `path` (made, with its missing parents, mode 0700 when absent): the
// folder itself, never a link to one. Refused, with why, when it is not a
// folder, not the user's, or open to others as `kind` says.
Outcome<UniqueFd> open_icon_folder(const std::string& path, IconFolderKind kind);

struct NewIconFile {
  UniqueFd fd;       // open for writing, mode 0600
  std::string stem;  // the name without ".png"
};

// Makes a new file "<prefix><16 random hex digits>.png" in `folder`; only a
// name that did not exist is taken, and a link there is never followed.
Outcome<NewIconFile> create_icon_file(int folder, std::string_view prefix);

}  // namespace quorvane
