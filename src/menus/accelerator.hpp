#pragma once
// Keyboard accelerators as pages write them ("CmdOrCtrl+S", "Shift+Alt+F4",
// "CommandOrControl+Plus"), read into modifiers and one key. Pure: the menus
// match key presses against the result, and the tray sends it over D-Bus.
//
// The text is modifiers then one key, joined by '+', without spaces, case
// ignored. Modifiers: Ctrl/Control; CmdOrCtrl/CommandOrControl (and the mixed
// spellings), which is Ctrl on this platform; Shift; Alt/Option; Super/Cmd/
// Command/Meta, the logo key. Keys: a letter, a digit, F1–F24, the named keys
// (Enter, Tab, Space, Escape, Backspace, Delete, Insert, Home, End, PageUp,
// PageDown, Up, Down, Left, Right, Plus, Minus, …) or one punctuation mark
// ("Ctrl+," or "Ctrl++").

#include <string>
#include <string_view>

#include "base/outcome.hpp"

namespace quorvane::host {

struct Accelerator {
  enum Modifier : unsigned { ctrl = 1, shift = 2, alt = 4, super = 8 };
  unsigned modifiers = 0;
  // The key's X keysym name, as GDK spells it: "s", "F4", "plus", "Return",
  // "Page_Up". Letters are lower case; Shift is a modifier of its own.
  std::string key;

  bool operator==(const Accelerator&) const = default;
};

// The accelerator `text` means, or why it does not parse (the text quoted).
Outcome<Accelerator> parse_accelerator(std::string_view text);

// The form GTK's accelerator parser reads: "<Control><Shift>s".
std::string gtk_accelerator_name(const Accelerator& accelerator);

}  // namespace quorvane::host
