#pragma once
// The name a download is saved under. The suggested name comes from the
// server (Content-Disposition) or the page (<a download>), so it is outside
// input: whatever it holds, the result is one plain file name that the file
// system takes, never a path.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::host {

// What the usual file systems take for one name (NAME_MAX), in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The file name for a suggested name: its last path component ("/" and "\"
// both separate), without control or bidirectional formatting characters,
// ill-formed UTF-8 replaced, surrounding spaces trimmed, at most
// kMaxFileNameBytes long (cut on a character boundary, the extension kept);
// "download" when nothing usable is left (also for "." and "..").
std::string download_file_name(std::string_view suggested);

// The name with " (n)" before its extension, the way a second copy is named:
// "export.csv" -> "export (1).csv", "archive.tar.gz" -> "archive (1).tar.gz",
// ".env" -> ".env (1)". n == 0 gives the name itself. The stem is shortened
// when the suffix would make the name longer than kMaxFileNameBytes.
std::string numbered_file_name(std::string_view name, unsigned n);

// Where a name's extension starts (its last ".xxx", or ".tar.gz"-like pair
// for a compressed file), or name.size() when it has none. A leading dot
// marks a hidden file, not an extension.
size_t extension_start(std::string_view name);

}  // namespace quorvane::host
