/*
 * Validates UTF-8 and rebuilds text with ill-formed runs replaced, both by stepping through the
 * bytes with sequence_length, which gives a well-formed character's length or, negated, the length
 * of the ill-formed run to skip.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace quorvane::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool is_valid(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      __builtin_memcpy(&word, bytes.data() + i, 8);
      // A byte with its high bit set in the word ends the fast path, and that word is then checked
      // one sequence at a time.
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
      // The negative length is at least -1, so i always advances: -2 skips a valid lead byte and
      // its one good continuation.
      i += static_cast<size_t>(-len);
    }
  }
  return out;
}

}  // namespace quorvane::utf8
