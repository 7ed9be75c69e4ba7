#include "file_associations/desktop_entry.hpp"

namespace quorvane::desktop {
namespace {

// Characters after which a launcher would split, expand or redirect an
// unquoted argument; control characters are quoted too, so that a line feed or
// tab in a path can never end the argument.
bool needs_quotes(std::string_view program) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || kReserved.find(c) != std::string_view::npos) return true;
  }
  return false;
}

// Backslash before the four characters that stay special inside double quotes.
std::string double_quoted(std::string_view program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// The escapes of a desktop-entry string value, and `%%` for a literal percent
// sign, which launchers would otherwise read as a field code.
std::string value_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '%':
        escaped += "%%";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string quote_exec_program(std::string_view program) {
  return value_escaped(needs_quotes(program) ? double_quoted(program) : std::string(program));
}

std::string desktop_entry_text(std::string_view executable) {
  std::string mime_types;
  for (const std::string_view type : kMimeTypes) {
    mime_types.append(type).append(";");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvane Ledgix\n"
         "Exec=" +
         quote_exec_program(executable) +
         " %f\n"
         "MimeType=" +
         mime_types +
         "\n"
         "Terminal=false\n"
         "Categories=Utility;Spreadsheet;\n"
         "Icon=quorvane-ledgix\n";
}

}  // namespace quorvane::desktop
