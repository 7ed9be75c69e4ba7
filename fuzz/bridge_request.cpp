// What the bridge reads from a request before anything else: the command
// name in its path and the large argument named in its query. Input: the
// path or URI text a page can make the engine send.
//
// Invariants:
// - the percent decoder gives exactly GLib's g_uri_unescape_string (the
//   reader it replaced), and fails where GLib does;
// - a command name is the decoded path, or the path as written when it does
//   not decode; what the page encoded comes back as it was;
// - a large argument has a key that is not empty, and both key and other
//   arguments are decoded query values.

#include "bridge/bridge_request.hpp"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;
namespace host = quorvane::host;

// encodeURIComponent's escaping, over bytes.
std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

void same_as_glib(std::string_view text) {
  // GLib reads a C string: compare on the part before any NUL.
  const std::string c_text(text.substr(0, text.find('\0')));
  gchar* glib = g_uri_unescape_string(c_text.c_str(), nullptr);
  const auto ours = host::percent_decoded(c_text);
  check(ours.has_value() == (glib != nullptr), "fails exactly where GLib fails", c_text);
  if (glib) check(*ours == glib, "decodes as GLib does", c_text);
  g_free(glib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  same_as_glib(input);

  const std::string name = host::command_name(input);
  if (!input.starts_with('/')) {
    check(name.empty(), "no name without a leading slash", input);
  } else {
    const auto decoded = host::percent_decoded(input.substr(1));
    check(name == decoded.value_or(std::string(input.substr(1))),
          "the name is the decoded path, or the path as written", input);
  }
  if (input.find('\0') == std::string_view::npos) {
    check(host::command_name("/" + encoded(input)) == input, "an encoded name comes back whole",
          input);
  }

  if (const auto large = host::large_argument(input)) {
    check(!large->key.empty(), "a large argument has a key", input);
    // An escape never decodes to NUL (the engine's URI, a C string, holds none).
    if (input.find('\0') == std::string_view::npos) {
      check(large->key.find('\0') == std::string::npos, "a decoded key holds no NUL", large->key);
    }
    check(input.find("raw=") != std::string_view::npos, "a large argument is named by raw=", input);
  }
  if (!input.empty() && input.find('\0') == std::string_view::npos) {
    const auto sent = host::large_argument("x?raw=" + encoded(input) + "&args=" + encoded(input));
    check(sent && sent->key == input && sent->other_args == input,
          "an encoded key and arguments come back whole", input);
  }
  return 0;
}
