#pragma once
// Shortcuts match the key pressed, not the letter the active layout types
// there, as the toolkit's own accelerators do: with a Russian (or Greek,
// Hebrew, Arabic …) layout active, Ctrl+F is the key that types "f" in the
// first layout that has a Latin letter there, and Ctrl+Shift+K the one that
// types "k". A key that types a Latin letter in the active layout means that
// letter, so a Latin layout (QWERTZ, AZERTY, Dvorak) keeps its own shortcuts.
//
// Key values are X keysyms, where a Latin letter's is its ASCII code.

#include <vector>

namespace quorvane::host {

// The key values a shortcut may be, best first: `typed` (what the active
// layout types), then, when that is no Latin letter, the key's Latin letter
// in the first of `per_layout` (the key's unshifted value in each layout, in
// the layouts' order) that has one there. Letters come back in lower case.
std::vector<unsigned> shortcut_keyvals(unsigned typed, const std::vector<unsigned>& per_layout);

}  // namespace quorvane::host
