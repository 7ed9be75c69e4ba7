/*
 * Reads a URI list line by line into local file paths, and words the console message for a drop
 * that passes the file-count or byte bounds. Each line is trimmed, blank and '#' lines are
 * skipped, and local_path keeps only file: addresses with no host or localhost before
 * percent-decoding their path.
 */
#include "window/dropped_files.hpp"

#include "base/ascii.hpp"
#include "base/file_uri.hpp"

namespace quorvane::host {
namespace {

std::string_view trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// The path of one file: address, read as GLib reads one for the file
// manager that wrote it: "file:///p", "file://localhost/p" or "file:/p".
std::optional<std::string> local_path(std::string_view address) {
  if (!starts_with_no_case(address, "file:")) return std::nullopt;
  std::string_view rest = address.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    const bool local = host.empty() || equals_no_case(host, "localhost");
    if (!local) return std::nullopt;  // another machine's file
    rest.remove_prefix(slash);
  }
  // A relative path such as "file:a" is refused.
  if (!rest.starts_with('/')) return std::nullopt;
  return decode_file_uri_path(rest);
}

std::string gib_text(uint64_t bytes) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (bytes >= kGiB) {
    // Rounded up: a size past the bound never reads as the bound.
    const uint64_t tenths = (bytes * 10 + kGiB - 1) / kGiB;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " GiB";
  }
  // Below a GiB, whole MiB rounded up: a single byte reads "1 MiB".
  return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB";
}

}  // namespace

std::vector<std::string> local_files_in_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view line = trimmed(list.substr(start, end - start));
    // Past the final line, start goes beyond the list's size and the loop ends.
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::optional<std::string> past_drop_bounds(std::string_view product, size_t files,
                                            uint64_t bytes) {
  if (files <= kMostFilesPerDrop && bytes <= kMostBytesPerDrop) return std::nullopt;
  std::string text(product);
  text += " gave this page none of the " + std::to_string(files) + " dropped files";
  // The size is given only when the count is within bound, since then the bytes are what broke the
  // limit.
  if (files <= kMostFilesPerDrop) text += " (" + gib_text(bytes) + ")";
  return text + ": one drop brings a page at most " + std::to_string(kMostFilesPerDrop) +
         " files and " + gib_text(kMostBytesPerDrop) + " in all.";
}

}  // namespace quorvane::host
