#pragma once
// Key presses as the window's shortcuts see them (window/window_keys.hpp for
// the window's own keys, menus/gtk/window_menus.hpp for the menus'): the key
// pressed, in every keyboard layout the desktop has, rather than only what
// the active layout types there (window/key_layouts.hpp).

#include <gtk/gtk.h>

#include <vector>

#include "window/window_keys.hpp"

namespace quorvane::host {

struct ShortcutPress {
  std::vector<unsigned> keyvals;  // best first, letters in lower case
  unsigned modifiers = 0;         // Accelerator::Modifier bits
};

ShortcutPress shortcut_press(const GdkEventKey& event);

WindowKey window_button(const GdkEventButton& event);

}  // namespace quorvane::host
