/*
 * Lists the key values a shortcut may match: the typed one, and, for a key that types no Latin
 * letter, its first Latin letter across the layouts.
 */
#include "window/key_layouts.hpp"

#include <algorithm>

namespace quorvane::host {
namespace {

unsigned lower_latin(unsigned keyval) {
  return keyval >= 'A' && keyval <= 'Z' ? keyval + 32 : keyval;
}

bool is_latin_letter(unsigned keyval) {
  const unsigned lowered = lower_latin(keyval);
  return lowered >= 'a' && lowered <= 'z';
}

}  // namespace

std::vector<unsigned> shortcut_keyvals(unsigned typed, const std::vector<unsigned>& per_layout) {
  std::vector<unsigned> keyvals{lower_latin(typed)};
  if (is_latin_letter(typed)) return keyvals;
  const auto latin = std::find_if(per_layout.begin(), per_layout.end(), is_latin_letter);
  // For per_layout {a Cyrillic keysym, 'f'}, the result is {typed, 'f'}.
  if (latin != per_layout.end()) keyvals.push_back(lower_latin(*latin));
  return keyvals;
}

}  // namespace quorvane::host
