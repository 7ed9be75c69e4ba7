/*
 * Turns a GTK key event into a ShortcutPress: shortcut_keyvals ranks the event's lowered keyval
 * together with the key's unshifted value in each keyboard layout, and the held modifiers are
 * reduced through the keymap to Accelerator bits. window_button maps a mouse's side buttons to
 * back and forward.
 */
#include "window/gtk/window_keys.hpp"

#include "gtk/gref.hpp"
#include "window/key_layouts.hpp"

namespace quorvane::host {
namespace {

// The key's unshifted value in each layout (group) the keymap has, in order.
std::vector<unsigned> per_layout(GdkKeymap* keymap, guint16 keycode) {
  GdkKeymapKey* raw_keys = nullptr;
  guint* raw_keyvals = nullptr;
  gint count = 0;
  // A keycode with no keymap entries gives no per-layout values.
  if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &raw_keys, &raw_keyvals, &count)) {
    return {};
  }
  // The arrays are the caller's to free; GPtr holds them from here on.
  const GPtr<GdkKeymapKey> keys(raw_keys);
  const GPtr<guint> keyvals(raw_keyvals);
  std::vector<unsigned> found;
  // Groups are scanned from 0 upward, and the scan stops at the first group with no entry at all;
  // a group that has entries but none at level 0 adds nothing.
  for (gint group = 0;; ++group) {
    bool group_seen = false;
    for (gint i = 0; i < count; ++i) {
      if (keys.get()[i].group != group) continue;
      group_seen = true;
      // Level 0 is the unshifted value, so Shift+a still yields a.
      if (keys.get()[i].level == 0) {
        found.push_back(gdk_keyval_to_lower(keyvals.get()[i]));
        break;
      }
    }
    if (!group_seen) break;
  }
  return found;
}

unsigned modifiers_of(GdkKeymap* keymap, guint state) {
  auto held = static_cast<GdkModifierType>(state);
  // Super and Hyper are virtual: the keymap says which real modifier they are.
  gdk_keymap_add_virtual_modifiers(keymap, &held);
  // The default mask drops lock states such as Caps Lock and Num Lock, so a shortcut still matches
  // while they are on.
  held = static_cast<GdkModifierType>(held & gtk_accelerator_get_default_mod_mask());
  unsigned modifiers = 0;
  if (held & GDK_CONTROL_MASK) modifiers |= Accelerator::ctrl;
  if (held & GDK_SHIFT_MASK) modifiers |= Accelerator::shift;
  if (held & GDK_MOD1_MASK) modifiers |= Accelerator::alt;
  // Super and Hyper both count as super.
  if (held & (GDK_SUPER_MASK | GDK_HYPER_MASK)) modifiers |= Accelerator::super;
  return modifiers;
}

}  // namespace

ShortcutPress shortcut_press(const GdkEventKey& event) {
  GdkDisplay* display =
      event.window ? gdk_window_get_display(event.window) : gdk_display_get_default();
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  return {shortcut_keyvals(gdk_keyval_to_lower(event.keyval),
                           per_layout(keymap, event.hardware_keycode)),
          modifiers_of(keymap, event.state)};
}

WindowKey window_button(const GdkEventButton& event) {
  // Only single presses count; releases and double or triple clicks give none.
  if (event.type != GDK_BUTTON_PRESS) return WindowKey::none;
  // X11 numbers the side buttons of a mouse 8 (back) and 9 (forward).
  if (event.button == 8) return WindowKey::back;
  if (event.button == 9) return WindowKey::forward;
  return WindowKey::none;
}

}  // namespace quorvane::host
