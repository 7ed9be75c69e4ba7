// The name a download is saved under, from a suggested name that a server or
// a page chose (any bytes), and its numbered forms for a name already taken.
//
// Invariants, for every suggestion:
// - the name is one plain file name: not empty, at most 255 bytes, valid
//   UTF-8 (so no NUL), no "/" or "\", not "." or "..", no control or
//   text-direction characters, no space at either end;
// - choosing again from the chosen name gives it back, and a suggestion that
//   already is such a name (255 bytes or less) is kept as it is; a longer one
//   keeps its extension after a cut prefix of its stem (but for a cut that
//   leaves only "." or "..", which gives the fallback name);
// - suggestions that differ only in ASCII letter case give names that differ
//   only in case, and the composed and decomposed forms of one text (short
//   enough not to be cut) give canonically equivalent names: neither form is
//   treated as something else;
// - the numbered names are plain file names too, carry " (n)", put it
//   before the extension when there is room (after the stem without its
//   trailing spaces), and differ for different n.

#include "downloads/download_names.hpp"

#include <glib.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;
using quorvane::host::download_file_name;
using quorvane::host::extension_start;
using quorvane::host::kMaxFileNameBytes;
using quorvane::host::numbered_file_name;

bool is_valid_utf8(std::string_view s) { return g_utf8_validate_len(s.data(), s.size(), nullptr); }

// What a file name must never show: C0 and C1 controls, DEL, and the
// characters that reorder text or break a line.
bool is_hidden_character(gunichar c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void check_plain_name(const std::string& name, std::string_view detail) {
  check(!name.empty(), "a name is never empty", detail);
  check(name.size() <= kMaxFileNameBytes, "a name fits the file system's limit", name);
  check(is_valid_utf8(name), "a name is valid UTF-8", name);
  check(name.find_first_of("/\\") == std::string::npos, "a name has no separator", name);
  check(name != "." && name != "..", "a name is not a dot folder", name);
  check(name.front() != ' ' && name.back() != ' ', "a name has no space at either end", name);
  for (const char* p = name.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    check(!is_hidden_character(g_utf8_get_char(p)), "a name shows every character it has", name);
  }
}

// A plain name that needs nothing taken away: what download_file_name keeps.
bool is_clean(std::string_view s) {
  if (s.empty() || s == "." || s == ".." || s.front() == ' ' || s.back() == ' ') return false;
  if (s.find_first_of("/\\") != std::string_view::npos || !is_valid_utf8(s)) return false;
  const std::string owned(s);
  for (const char* p = owned.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    if (is_hidden_character(g_utf8_get_char(p))) return false;
  }
  return true;
}

char flip_case(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && flip_case(a[i]) != b[i]) return false;
  }
  return true;
}

std::string normalized(std::string_view s, GNormalizeMode mode) {
  gchar* out = g_utf8_normalize(s.data(), static_cast<gssize>(s.size()), mode);
  if (out == nullptr) return {};
  std::string text(out);
  g_free(out);
  return text;
}

void check_numbered(const std::string& name) {
  check(numbered_file_name(name, 0) == name, "number 0 is the name itself", name);
  const size_t start = extension_start(name);
  check(start <= name.size(), "the extension starts inside the name", name);
  if (start < name.size()) {
    check(start > 0 && name[start] == '.', "an extension starts at a dot after the stem", name);
  }
  static constexpr unsigned kNumbers[] = {1, 2, 9, 10, 99, 100, 12345, UINT_MAX - 1, UINT_MAX};
  std::string previous;
  for (const unsigned n : kNumbers) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::string numbered = numbered_file_name(name, n);
    check_plain_name(numbered, name);
    check(numbered.find(suffix) != std::string::npos, "a numbered name carries its number",
          numbered);
    check(numbered != previous, "different numbers give different names", numbered);
    if (name.size() + suffix.size() < kMaxFileNameBytes) {
      // The stem loses the spaces it ends with: "notes .md" -> "notes (1).md".
      std::string stem = name.substr(0, start);
      while (!stem.empty() && stem.back() == ' ') stem.pop_back();
      check(numbered == stem + suffix + name.substr(start), "the number goes before the extension",
            numbered);
    }
    previous = numbered;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = download_file_name(suggested);
  check_plain_name(name, suggested);
  check(download_file_name(name) == name, "choosing again keeps the chosen name", name);

  if (is_clean(suggested)) {
    if (suggested.size() <= kMaxFileNameBytes) {
      check(name == suggested, "a plain name is kept as it is", suggested);
    } else {
      const std::string_view extension = suggested.substr(extension_start(suggested));
      // The start of the stem that fits, without the spaces it then ends on.
      const std::string_view head = suggested.substr(0, kMaxFileNameBytes - extension.size());
      const std::string_view stem_start = head.substr(0, head.find_last_not_of(' ') + 1);
      if (extension.empty() && (stem_start == "." || stem_start == "..")) {
        check(name == "download", "a long name cut to a dot folder is the fallback name", name);
      } else {
        check(name.size() > extension.size() && name.ends_with(extension),
              "a long name keeps its extension", name);
        check(
            suggested.starts_with(std::string_view(name).substr(0, name.size() - extension.size())),
            "a long name keeps the start of its stem", name);
      }
    }
  }

  std::string flipped(suggested);
  for (char& c : flipped) c = flip_case(c);
  check(equal_ignoring_ascii_case(download_file_name(flipped), name),
        "names differing in case stay so", suggested);

  // GLib stops normalising at a NUL byte, so only text without one.
  if (is_valid_utf8(suggested)) {
    const std::string composed = normalized(suggested, G_NORMALIZE_NFC);
    const std::string decomposed = normalized(suggested, G_NORMALIZE_NFD);
    if (composed.size() <= kMaxFileNameBytes && decomposed.size() <= kMaxFileNameBytes) {
      const std::string from_composed = download_file_name(composed);
      const std::string from_decomposed = download_file_name(decomposed);
      check(normalized(from_composed, G_NORMALIZE_NFC) ==
                normalized(from_decomposed, G_NORMALIZE_NFC),
            "both normal forms of a name give equivalent names", suggested);
    }
  }

  check_numbered(name);
  return 0;
}
