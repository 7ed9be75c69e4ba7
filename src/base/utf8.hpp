#pragma once
// UTF-8 checks and the lossy conversion used for paths and file names that go
// into replies: each maximal ill-formed subsequence becomes one U+FFFD, as the
// Unicode standard recommends ("a\xE2\x82b" -> "a\uFFFDb", "\xFF\xFE" -> two).

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::utf8 {

// Length of the well-formed sequence starting at `at`, or of its maximal
// ill-formed prefix as a negative number (at least -1). Inline: parsers call
// it once per multi-byte character.
inline long sequence_length(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int need;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  size_t i = at + 1;
  for (int k = 0; k < need; ++k, ++i) {
    if (i >= s.size()) return -static_cast<long>(i - at);
    const uint8_t b = byte(i);
    const uint8_t lo = k == 0 ? low : 0x80;
    const uint8_t hi = k == 0 ? high : 0xBF;
    if (b < lo || b > hi) return -static_cast<long>(i - at);
  }
  return need + 1;
}

bool is_valid(std::string_view bytes);

// Valid input comes back unchanged (one copy).
std::string lossy(std::string_view bytes);

}  // namespace quorvane::utf8
