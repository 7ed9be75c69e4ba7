// UTF-8 validation and the lossy conversion of paths, against a plain
// byte-at-a-time reference written from the Unicode standard's table of
// well-formed byte sequences (and its "maximal subpart" practice for U+FFFD).
//
// Invariants: is_valid agrees with the reference; lossy output is valid UTF-8,
// equals the input when the input is valid, and equals the reference's
// replacement otherwise.

#include "base/utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;

// Table 3-7 of the standard: allowed ranges of the second byte by lead byte.
bool second_byte_range(unsigned char lead, unsigned char& low, unsigned char& high, int& trail) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
  } else if (lead == 0xE0) {
    trail = 2;
    low = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    trail = 2;
  } else if (lead == 0xED) {
    trail = 2;
    high = 0x9F;
  } else if (lead == 0xF0) {
    trail = 3;
    low = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    trail = 3;
  } else if (lead == 0xF4) {
    trail = 3;
    high = 0x8F;
  } else {
    return false;
  }
  return true;
}

// Replaces each maximal subpart of an ill-formed sequence with U+FFFD;
// `valid` says whether nothing was replaced.
std::string reference_lossy(std::string_view s, bool& valid) {
  std::string out;
  valid = true;
  size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out += s[i++];
      continue;
    }
    unsigned char low, high;
    int trail = 0;
    if (!second_byte_range(lead, low, high, trail)) {
      out += "\xEF\xBF\xBD";
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int seen = 0;
    while (seen < trail && j < s.size()) {
      const auto b = static_cast<unsigned char>(s[j]);
      const bool in_range = seen == 0 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!in_range) break;
      ++seen;
      ++j;
    }
    if (seen == trail) {
      out.append(s.substr(i, j - i));
    } else {
      out += "\xEF\xBF\xBD";
      valid = false;
    }
    i = j;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bool reference_valid = false;
  const std::string expected = reference_lossy(input, reference_valid);

  check(quorvane::utf8::is_valid(input) == reference_valid, "is_valid agrees with the reference",
        input);
  const std::string lossy = quorvane::utf8::lossy(input);
  check(quorvane::utf8::is_valid(lossy), "lossy output is valid UTF-8", input);
  if (reference_valid) check(lossy == input, "valid input comes back unchanged", input);
  check(lossy == expected, "one U+FFFD per maximal subpart", input);
  // Converting twice changes nothing more.
  check(quorvane::utf8::lossy(lossy) == lossy, "lossy is idempotent", input);
  return 0;
}
