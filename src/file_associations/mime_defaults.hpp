#pragma once
// The user's MIME defaults file (mimeapps.list) edited as the desktop's own
// tools edit it, but line by line: only the lines that name the given types
// in the three association groups change, every other line (comments, other
// groups and keys, their order, the file's line endings) stays as it was.
//
// Both readers of the file must see the result: GLib (gio, GTK file
// managers) merges groups of the same name and takes the last line of a key,
// while xdg-mime takes the first line of a key in the first
// [Default Applications] group, and only when the line starts "type=" at its
// first byte. So each type ends with exactly one line there, in the first such
// group. GLib also ignores the whole file when one line of it is not a group,
// a key, a comment or blank (or a key comes before any group): such a line is
// kept as a comment, and a leading byte-order mark is dropped.

#include <span>
#include <string>
#include <string_view>

namespace quorvane::desktop {

// `text` with `desktop_id`, for each of `types`:
// - the default application ([Default Applications], "type=id;"),
// - first among the added associations ([Added Associations], the others
//   kept after it), as GLib's own "set as default" does,
// - no longer among the removed associations ([Removed Associations]; a line
//   left empty goes).
// A group that is missing is added at the end.
std::string with_default_application(std::string_view text, std::string_view desktop_id,
                                     std::span<const std::string_view> types);

}  // namespace quorvane::desktop
