// The program path in the desktop entry's Exec line, read back the way a
// launcher reads it: GLib's key-file parser decodes the string value, field
// codes are expanded as GLib's launcher expands them ("%%" is a percent sign,
// "%f" the file), and GLib's shell-style splitter makes the argument vector.
//
// For every path (as the program builds it: lossy UTF-8 of /proc/self/exe,
// which is not empty and cannot hold a NUL byte), the entry must stay eight lines and the
// launcher must get back exactly [path, file].

#include "file_associations/desktop_entry.hpp"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;

constexpr std::string_view kFile = "/tmp/some file.md";

std::string expand_field_codes(std::string_view exec) {
  std::string out;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size()) {
      const char code = exec[++i];
      if (code == '%') {
        out += '%';
      } else if (code == 'f') {
        // Quoted as GLib quotes the file it substitutes.
        char* quoted = g_shell_quote(std::string(kFile).c_str());
        out += quoted;
        g_free(quoted);
      }
      // Other codes expand to nothing.
      continue;
    }
    out += exec[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // A path from readlink is never empty and never holds a NUL byte.
  if (raw.empty() || raw.find('\0') != std::string_view::npos) return 0;
  const std::string path = quorvane::utf8::lossy(raw);

  const std::string entry = quorvane::desktop::desktop_entry_text(path);
  size_t lines = 0;
  for (const char c : entry) lines += c == '\n';
  check(lines == 8 && entry.back() == '\n', "the entry keeps its eight lines", path);

  GKeyFile* keys = g_key_file_new();
  GError* error = nullptr;
  check(g_key_file_load_from_data(keys, entry.data(), entry.size(), G_KEY_FILE_NONE, &error),
        "the entry parses as a key file", path);
  char* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", &error);
  check(exec != nullptr, "the Exec value decodes", path);
  const std::string expanded = expand_field_codes(exec);
  g_free(exec);
  g_key_file_free(keys);

  int argc = 0;
  char** argv = nullptr;
  const bool split = g_shell_parse_argv(expanded.c_str(), &argc, &argv, &error);
  if (!split) {
    const std::string message = error ? error->message : "";
    g_clear_error(&error);
    quorvane::fuzz::fail("the launcher can split the Exec line", path + " | " + message);
  }
  const bool round_trip = argc == 2 && path == argv[0] && kFile == argv[1];
  const std::string first = argc > 0 ? argv[0] : "";
  g_strfreev(argv);
  check(round_trip, "the launcher gets back the path and the file", path + " | " + first);
  return 0;
}
