/*
 * Writes JSON strings and string arrays straight into text. append_json_string replaces invalid
 * UTF-8 through utf8::lossy first, then append_escaped copies unescaped runs in one append each.
 */
#include "base/json_text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

// Bytes that JSON strings cannot hold as they are.
bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

void append_escaped(std::string& out, std::string_view text) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    // Copies the pending run before the escape, and run moves past the escaped byte; the last
    // append copies whatever tail is left.
    out.append(text, run, i - run);
    run = i + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char code[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(code, sizeof code);
      }
    }
  }
  out.append(text, run, text.size() - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (utf8::is_valid(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, utf8::lossy(text));
  }
  out += '"';
}

std::string json_string_array(const std::vector<std::string>& strings) {
  // The estimate counts two brackets plus each text with its two quotes and a comma; escapes can
  // grow the text past it.
  size_t size = 2;
  for (const auto& text : strings) size += text.size() + 3;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, strings[i]);
  }
  out += ']';
  return out;
}

}  // namespace quorvane::host
