#include "commands/file_dialogs.hpp"

#include <string_view>

#include "base/utf8.hpp"

namespace quorvane::commands {
namespace {

constexpr std::string_view kNotAPath = "Chemin invalide : URL is not a valid path";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Scheme and host names are case-insensitive in URIs.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The path part of a file URI, percent-decoded into raw bytes. An escaped NUL
// or slash cannot be part of one path component, a broken escape is no URI,
// and a query or fragment makes the text something other than a path.
std::optional<std::string> decode_file_uri_path(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      bytes.push_back(c);
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0' || decoded == '/') return std::nullopt;
    bytes.push_back(decoded);
    i += 2;
  }
  return bytes;
}

// "file:///p" and "file://localhost/p" name the local path "/p"; any other
// scheme or host names no local file.
std::optional<std::string> local_path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!starts_with_ignoring_case(uri, kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  constexpr std::string_view kLocalhost = "localhost";
  if (starts_with_ignoring_case(rest, kLocalhost)) rest.remove_prefix(kLocalhost.size());
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return decode_file_uri_path(rest);
}

Outcome<std::optional<std::string>> run_dialog(host::DialogService& dialogs,
                                               const host::DialogRequest& request) {
  const std::optional<host::ChosenItem> chosen = dialogs.run_blocking(request);
  if (!chosen) return std::optional<std::string>();
  auto path = chosen_item_to_path(*chosen);
  if (!path.ok()) return Failure{path.error()};
  return std::optional<std::string>(std::move(path).value());
}

}  // namespace

host::DialogRequest folder_dialog_request() {
  host::DialogRequest request;
  request.kind = host::DialogKind::pick_folder;
  return request;
}

host::DialogRequest open_dialog_request() {
  host::DialogRequest request;
  request.kind = host::DialogKind::open_file;
  request.filters.push_back({"Fichiers tableur", {"table.md", "md", "markdown", "txt", "csv"}});
  return request;
}

host::DialogRequest save_dialog_request(const std::string& filename) {
  host::DialogRequest request;
  request.kind = host::DialogKind::save_file;
  request.filters.push_back({"Excel", {"xls"}});
  // An empty name is still a suggestion: the name field starts empty.
  request.suggested_name = filename;
  return request;
}

Outcome<std::string> chosen_item_to_path(const host::ChosenItem& item) {
  if (item.kind == host::ChosenItem::Kind::path) return utf8::lossy(item.text);
  std::optional<std::string> path = local_path_of_uri(item.text);
  if (!path) return Failure{std::string(kNotAPath)};
  return utf8::lossy(*path);
}

Outcome<std::optional<std::string>> pick_directory(host::DialogService& dialogs) {
  return run_dialog(dialogs, folder_dialog_request());
}

Outcome<std::optional<std::string>> pick_open_path(host::DialogService& dialogs) {
  return run_dialog(dialogs, open_dialog_request());
}

Outcome<std::optional<std::string>> pick_save_path(host::DialogService& dialogs,
                                                   const std::string& filename) {
  return run_dialog(dialogs, save_dialog_request(filename));
}

}  // namespace quorvane::commands
