#pragma once
// Which files a drop from another program gives the page, and how many it
// may give at once. A file manager names the files it drags in a URI list
// (text/uri-list, RFC 2483); only local files count, each exactly as named.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

// The local paths of a URI list's file: addresses (no host, or localhost),
// percent-decoded, in the list's order. Comment lines, other schemes and
// addresses that decode to no usable path (a NUL, an escaped slash, a bad
// escape, a relative path) are left out.
std::vector<std::string> local_files_in_uri_list(std::string_view list);

// What one drop may hand a page: enough for a folder of photos or a large
// attachment, not a whole disk read into the page's memory.
inline constexpr size_t kMostFilesPerDrop = 100;
inline constexpr uint64_t kMostBytesPerDrop = uint64_t{2} << 30;  // 2 GiB

// Nothing when a drop of `files` files of `bytes` bytes in all is within the
// bounds; else the console message that says why the page got none of them,
// `product` naming the program.
std::optional<std::string> past_drop_bounds(std::string_view product, size_t files, uint64_t bytes);

}  // namespace quorvane::host
