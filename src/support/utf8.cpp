/*
 * Checks and lossily rewrites UTF-8, both through sequence_length. It classifies the bytes at one
 * offset as a well-formed sequence length, or as the negated length of their maximal ill-formed
 * prefix. is_valid skips ASCII eight bytes at a time and fails on the first negative result. lossy
 * copies good sequences and emits one replacement for each bad prefix.
 */
#include "support/utf8.hpp"

#include <cstdint>

namespace quorvane::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `at`, or of its maximal
// ill-formed prefix as a negative number (at least -1).
long sequence_length(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int need;
  // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates after ED,
  // and code points above U+10FFFF after F4.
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
    // A break returns the bytes taken so far, negated. For "a\xE2\x82b", the 'b' stops the loop at
    // -2, so lossy skips both bytes with one replacement and resumes at 'b'.
    if (i >= s.size()) return -static_cast<long>(i - at);
    const uint8_t b = byte(i);
    const uint8_t lo = k == 0 ? low : 0x80;
    const uint8_t hi = k == 0 ? high : 0xBF;
    if (b < lo || b > hi) return -static_cast<long>(i - at);
  }
  return need + 1;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      __builtin_memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const long len = sequence_length(bytes, i);
    if (len < 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const long len = sequence_length(bytes, i);
    if (len > 0) {
      out.append(bytes.substr(i, static_cast<size_t>(len)));
      i += static_cast<size_t>(len);
    } else {
      out.append(kReplacement);
      i += static_cast<size_t>(-len);
    }
  }
  return out;
}

}  // namespace quorvane::utf8
