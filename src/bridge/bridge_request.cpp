/*
 * Parses the parts of a bridge request that the page writes into plain values. It percent-decodes
 * path and query text, takes the command name from the path, and reads the large-argument key and
 * the remaining JSON from the query. It also checks the body's content type and splits a facility
 * command into facility and operation. It builds the two refusal texts pages get. No function here
 * holds state, and each one reads only its arguments.
 */
#include "bridge/bridge_request.hpp"

#include "base/ascii.hpp"

namespace quorvane::host {

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: for "%4" at the end, i + 2 equals the size, so the
    // escape fails instead of reading past it, while "%41" gives 'A'.
    const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    const auto byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    decoded.push_back(byte);
    i += 2;
  }
  return decoded;
}

std::string command_name(std::string_view path) {
  if (!path.starts_with('/')) return "";
  path.remove_prefix(1);
  // For "/plugin%3Aapp%7Cname" this yields "plugin:app|name".
  return percent_decoded(path).value_or(std::string(path));
}

std::optional<LargeArgument> large_argument(std::string_view uri) {
  const size_t question = uri.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  LargeArgument large;
  std::string_view rest = uri.substr(question + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = pair.substr(eq + 1);
    // A raw value that does not decode leaves the key empty, which then reads as no large argument
    // at all.
    if (name == "raw") large.key = percent_decoded(value).value_or("");
    if (name == "args") large.other_args = percent_decoded(value).value_or("");
  }
  if (large.key.empty()) return std::nullopt;
  return large;
}

bool is_string_body(const char* content_type) {
  return content_type != nullptr && std::string_view(content_type) == kStringBodyType;
}

std::string body_refusal(std::string_view command) {
  std::string text = "Request body of ";
  text.append(command).append(
      " refused: send the arguments as a string (JSON text) with no Content-Type of your own; "
      "Blob, File, FormData, URLSearchParams and binary bodies are not read");
  return text;
}

std::string not_found(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

std::optional<FacilityOperation> facility_operation(std::string_view command) {
  if (!command.starts_with(kFacilityPrefix)) return std::nullopt;
  command.remove_prefix(kFacilityPrefix.size());
  const size_t bar = command.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // The views point into the caller's text, so the result must not outlive it; "plugin:path|join"
  // gives path and join.
  return FacilityOperation{command.substr(0, bar), command.substr(bar + 1)};
}

}  // namespace quorvane::host
