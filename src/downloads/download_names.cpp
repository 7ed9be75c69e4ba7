/*
 * Makes a suggested download name into one file name, and numbers copies of it. download_file_name
 * first runs the text through printable: lossy UTF-8, then control and layout-format characters
 * dropped one decoded character at a time. It then keeps the last non-blank path component and
 * caps it at kMaxFileNameBytes, shortening only the stem. numbered_file_name puts " (n)" between
 * stem and extension under the same cap. Both split a name with extension_start, which reads a
 * dot-only prefix as a hidden name and pairs a short inner extension with a compression one.
 */
#include "downloads/download_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

constexpr std::string_view kFallbackName = "download";
// Longer "extensions" are part of the name ("notes.from the meeting of …").
constexpr size_t kMaxExtensionBytes = 32;
// Compressed files keep the inner type with the extension: "x (1).tar.gz".
constexpr std::array<std::string_view, 9> kCompressionExtensions = {
    "gz", "bz2", "xz", "zst", "lz", "lzma", "z", "br", "lz4"};
constexpr size_t kMaxInnerExtensionBytes = 4;

// `length` comes from utf8::sequence_length, so one whole character is decoded. The lead byte
// keeps its payload bits for that length and each continuation byte adds six: 0xC3 0xA9 gives 0x03
// << 6 | 0x29 = 0xE9.
char32_t decode(std::string_view s, size_t at, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[at + i]); };
  if (length == 1) return byte(0);
  static constexpr uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code = byte(0) & kLeadMask[length];
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
  return code;
}

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Characters that reorder what follows them or break the line: they could
// show "report\u202Efdp.exe" as "reportexe.pdf" in a file manager.
bool is_layout_format(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Valid UTF-8 without the characters a file name must not show.
std::string printable(std::string_view suggested) {
  // The lossy pass comes first so that decode meets only well-formed sequences.
  const std::string text = utf8::lossy(suggested);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto length = static_cast<size_t>(utf8::sequence_length(text, i));
    const char32_t c = decode(text, i, length);
    if (!is_control(c) && !is_layout_format(c)) out.append(text, i, length);
    i += length;
  }
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The last component that holds more than spaces.
std::string_view last_component(std::string_view path) {
  // Blank trailing components are skipped: "a/b/ /" gives "b".
  while (!path.empty()) {
    const size_t separator = path.find_last_of("/\\");
    const std::string_view component =
        trim_spaces(separator == std::string_view::npos ? path : path.substr(separator + 1));
    if (!component.empty()) return component;
    if (separator == std::string_view::npos) break;
    path = path.substr(0, separator);
  }
  return {};
}

// At most `bytes` bytes of `s`, never half a character, no trailing space.
std::string_view cut(std::string_view s, size_t bytes) {
  if (s.size() > bytes) {
    // `end` starts at the first byte dropped and backs up over continuation bytes (10xxxxxx), so a
    // character straddling the limit is dropped whole.
    size_t end = bytes;
    while (end > 0 && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80) --end;
    s = s.substr(0, end);
  }
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool only_dots(std::string_view s) { return s.find_first_not_of('.') == std::string_view::npos; }

bool all_ascii_alnum(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_alnum(c); });
}

bool is_compression_extension(std::string_view extension) {
  if (extension.size() > 4) return false;
  const std::string lower = ascii_lowered(extension);
  for (const auto known : kCompressionExtensions) {
    if (lower == known) return true;
  }
  return false;
}

std::string with_length_cap(std::string_view name) {
  if (name.size() <= kMaxFileNameBytes) return std::string(name);
  const size_t start = extension_start(name);
  const std::string_view extension = name.substr(start);
  // Only the stem is shortened: a 300-byte "x…x.pdf" keeps 251 bytes of stem, then ".pdf".
  std::string capped(cut(name.substr(0, start), kMaxFileNameBytes - extension.size()));
  capped += extension;
  return capped;
}

}  // namespace

size_t extension_start(std::string_view name) {
  const size_t none = name.size();
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return none;
  if (only_dots(name.substr(0, dot))) return none;  // ".env", "..hidden"
  const std::string_view extension = name.substr(dot);
  if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos) {
    return none;
  }
  if (!is_compression_extension(extension.substr(1))) return dot;
  // only_dots has just shown a non-dot before `dot`, so dot - 1 cannot wrap.
  const size_t inner = name.rfind('.', dot - 1);
  if (inner == std::string_view::npos) return dot;
  const std::string_view inner_extension = name.substr(inner + 1, dot - inner - 1);
  // A pair needs an inner part of one to four ASCII letters or digits, with more than dots before
  // it. So "a.tar.gz" splits at ".tar.gz", while ".tar.gz" and "a.tarball.gz" split at ".gz".
  const bool pair = !inner_extension.empty() && inner_extension.size() <= kMaxInnerExtensionBytes &&
                    all_ascii_alnum(inner_extension) && !only_dots(name.substr(0, inner));
  return pair ? inner : dot;
}

std::string download_file_name(std::string_view suggested) {
  const std::string text = printable(suggested);
  // Checked once cut to length: the cut drops trailing spaces, and ". …"
  // past the limit would come out as ".".
  std::string name = with_length_cap(last_component(text));
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string suffix = " (" + std::to_string(n) + ")";
  size_t start = extension_start(name);
  // When extension and suffix would fill the name, the extension joins the stem, so the length
  // handed to cut below stays positive.
  if (name.size() - start + suffix.size() >= kMaxFileNameBytes) start = name.size();
  const std::string_view extension = name.substr(start);
  std::string numbered(
      cut(name.substr(0, start), kMaxFileNameBytes - extension.size() - suffix.size()));
  // An empty or all-space stem becomes "download", so the name never starts with " (".
  if (numbered.empty()) numbered = kFallbackName;
  numbered += suffix;
  numbered += extension;
  return numbered;
}

}  // namespace quorvane::host
