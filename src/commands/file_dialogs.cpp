/*
 * Builds the dialog requests for the folder, open and save commands, runs one on the DialogService
 * and turns the chosen item into a path string. run_dialog blocks until the dialog closes. Closing
 * with no choice gives an empty optional. A choice goes through chosen_item_to_path: a plain path
 * is passed on, and a URI must name a local file. Both kinds of text go through utf8::lossy before
 * they are returned.
 */
#include "commands/file_dialogs.hpp"

#include <string_view>

#include "base/ascii.hpp"
#include "base/file_uri.hpp"
#include "base/utf8.hpp"

namespace quorvane::commands {
namespace {

constexpr std::string_view kNotAPath = "Chemin invalide : URL is not a valid path";

// "file:///p" and "file://localhost/p" name the local path "/p"; any other
// scheme or host names no local file. Scheme and host names are
// case-insensitive in URIs.
std::optional<std::string> local_path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!starts_with_no_case(uri, kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  constexpr std::string_view kLocalhost = "localhost";
  if (starts_with_no_case(rest, kLocalhost)) rest.remove_prefix(kLocalhost.size());
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return decode_file_uri_path(rest);
}

Outcome<std::optional<std::string>> run_dialog(host::DialogService& dialogs,
                                               const host::DialogRequest& request) {
  const std::optional<host::ChosenItem> chosen = dialogs.run_blocking(request);
  // A cancelled dialog is a success with no value, not a failure, so the page receives null.
  if (!chosen) return std::optional<std::string>();
  auto path = chosen_item_to_path(*chosen);
  // A choice that names no local path becomes a rejection with the conversion's message.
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
  // A single filter covers all five extensions, and the multi-dot "table.md" is one of them.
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
  // A plain path is used as it is, with no URI parsing.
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
