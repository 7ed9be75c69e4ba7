/*
 * Percent-decodes the path part of a file URI byte by byte, refusing queries, fragments, truncated
 * or non-hex escapes, and escapes for NUL or slash.
 */
#include "base/file_uri.hpp"

#include "base/ascii.hpp"

namespace quorvane {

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
    // A '%' needs two more characters: for "%4" at the end, i + 2 equals the size, giving nullopt.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_digit(encoded[i + 1]);
    const int low = hex_digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0' || decoded == '/') return std::nullopt;
    bytes.push_back(decoded);
    i += 2;
  }
  return bytes;
}

}  // namespace quorvane
