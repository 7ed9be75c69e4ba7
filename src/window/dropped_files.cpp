#include "window/dropped_files.hpp"

namespace quorvane::host {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// The path of one file: address, read as GLib reads one for the file
// manager that wrote it: "file:///p", "file://localhost/p" or "file:/p".
std::optional<std::string> local_path(std::string_view address) {
  if (!starts_with_ignoring_case(address, "file:")) return std::nullopt;
  std::string_view rest = address.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    const bool local =
        host.empty() || (host.size() == 9 && starts_with_ignoring_case(host, "localhost"));
    if (!local) return std::nullopt;  // another machine's file
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '?' || c == '#') return std::nullopt;  // no part of a file's name
    if (c == '%') {
      if (i + 2 >= rest.size()) return std::nullopt;
      const int high = hex_value(rest[i + 1]);
      const int low = hex_value(rest[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      if (c == '\0' || c == '/') return std::nullopt;
      i += 2;
    }
    path.push_back(c);
  }
  return path;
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
  if (files <= kMostFilesPerDrop) text += " (" + gib_text(bytes) + ")";
  return text + ": one drop brings a page at most " + std::to_string(kMostFilesPerDrop) +
         " files and " + gib_text(kMostBytesPerDrop) + " in all.";
}

}  // namespace quorvane::host
