#pragma once
// POSIX path arithmetic offered to local pages ("plugin:path|…"). Pure text
// operations: nothing here touches the file system.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host::path_ops {

// Collapses "//", "." and "..": "/a/./b/../c/" -> "/a/c/"; "" -> ".".
std::string normalize(std::string_view path);
// Joins the non-empty parts with "/" and normalizes.
std::string join(const std::vector<std::string>& parts);
// Like joining onto the working directory, right to left until absolute.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path);
// The extension without its dot ("a.tar.gz" -> "gz"); "" when there is none.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace quorvane::host::path_ops
