// The server address from the per-user configuration file: the input is the
// whole file, written into a scratch HOME, and the address is resolved as the
// program does at every call.
//
// Whatever the file holds, resolution must not fail or throw and must give
// valid UTF-8 without Unicode White_Space at either end. Text that is not
// valid UTF-8 or starts with a byte-order mark must fall back to the default,
// and so must anything that is not a JSON object ('{' after ASCII white space
// is the first thing a JSON object can start with).

#include "server_address/server_url.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;

std::string config_path;

// Decodes one well-formed UTF-8 sequence at `at` (the text is known valid).
char32_t code_point(std::string_view s, size_t at, size_t& length) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(at);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (b(at + 1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(b(at + 1) & 0x3F) << 6) | (b(at + 2) & 0x3F);
  }
  length = 4;
  return (char32_t(lead & 0x07) << 18) | (char32_t(b(at + 1) & 0x3F) << 12) |
         (char32_t(b(at + 2) & 0x3F) << 6) | (b(at + 3) & 0x3F);
}

// Unicode White_Space, listed independently of the program's own table.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool first_and_last_are_not_space(std::string_view text) {
  if (text.empty()) return false;
  size_t length = 0;
  if (white_space(code_point(text, 0, length))) return false;
  size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  return !white_space(code_point(text, last, length));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string home = quorvane::fuzz::scratch_folder() + "/home";
  std::filesystem::create_directories(home + "/.config/quorvane-organizer");
  config_path = home + "/.config/quorvane-organizer/config.json";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("QUORVANE_SERVER_URL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  quorvane::fuzz::write_file(config_path, file);

  const std::string address = quorvane::shell::get_server_url();
  const std::string_view fallback = quorvane::shell::default_server_url();
  check(quorvane::utf8::is_valid(address), "the address is UTF-8", address);
  check(first_and_last_are_not_space(address), "the address is trimmed and not empty", address);
  if (address == fallback) return 0;

  check(quorvane::utf8::is_valid(file), "only UTF-8 files give an address", file);
  check(!file.starts_with("\xEF\xBB\xBF"), "a byte-order mark is not JSON here", file);
  const size_t start = file.find_first_not_of(" \t\r\n");
  check(start != std::string_view::npos && file[start] == '{', "only an object gives an address",
        file);
  check(file.find("server_url") != std::string_view::npos ||
            file.find('\\') != std::string_view::npos,
        "the key is in the file, literally or escaped", file);
  return 0;
}
