#include "window/drop_rules.hpp"

#include <string>

#include "base/ascii.hpp"

namespace quorvane::host {
namespace {

bool line_names_scheme(std::string_view line, std::string_view scheme) {
  size_t matched = 0;
  bool started = false;
  for (char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') continue;              // dropped anywhere by the parser
    if (!started && u <= 0x20) continue;  // leading C0 controls and spaces
    started = true;
    if (ascii_lower(c) != scheme[matched]) return false;
    if (++matched == scheme.size()) return true;
  }
  return false;
}

bool line_is_script_address(std::string_view line) {
  return line_names_scheme(line, "javascript:");
}

}  // namespace

bool names_script_address(std::string_view data) {
  // UTF-16 text of ASCII letters reads the same once its zero bytes go.
  std::string text;
  text.reserve(data.size());
  for (char c : data) {
    if (c != '\0') text.push_back(c);
  }
  // Read whole, as one address: the parser drops line breaks too.
  std::string joined;
  for (char c : text) {
    if (c != '\r' && c != '\n') joined.push_back(c);
  }
  if (line_is_script_address(joined)) return true;
  // Read line by line, as a list of addresses.
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = std::string_view(text).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (line_is_script_address(line)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::string without_file_addresses(std::string_view list) {
  std::string kept;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    end = end == std::string_view::npos ? list.size() : end + 1;
    const std::string_view line = list.substr(start, end - start);
    if (!line_names_scheme(line, "file:")) kept.append(line);
    start = end;
  }
  return kept;
}

}  // namespace quorvane::host
