#include "window/gtk/window_keys.hpp"

namespace quorvane::host {

WindowKey window_key(const GdkEventKey& event) {
  const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event.keyval);
  const bool ctrl = modifiers == GDK_CONTROL_MASK;
  const bool ctrl_shift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const bool alt = modifiers == GDK_MOD1_MASK;
  if (key == GDK_KEY_F5) {
    if (modifiers == 0) return WindowKey::reload;
    if (modifiers == GDK_SHIFT_MASK || ctrl) return WindowKey::reload_from_server;
  }
  if (key == GDK_KEY_r && ctrl) return WindowKey::reload;
  if (key == GDK_KEY_r && ctrl_shift) return WindowKey::reload_from_server;
  if (key == GDK_KEY_f && ctrl) return WindowKey::find;
  if ((key == GDK_KEY_w || key == GDK_KEY_q) && ctrl) return WindowKey::close;
  if ((key == GDK_KEY_Left || key == GDK_KEY_KP_Left) && alt) return WindowKey::back;
  if ((key == GDK_KEY_Right || key == GDK_KEY_KP_Right) && alt) return WindowKey::forward;
  if (key == GDK_KEY_Back) return WindowKey::back;
  if (key == GDK_KEY_Forward) return WindowKey::forward;
  if (key == GDK_KEY_Reload) return WindowKey::reload;
  return WindowKey::none;
}

WindowKey window_button(const GdkEventButton& event) {
  if (event.type != GDK_BUTTON_PRESS) return WindowKey::none;
  // X11 numbers the side buttons of a mouse 8 (back) and 9 (forward).
  if (event.button == 8) return WindowKey::back;
  if (event.button == 9) return WindowKey::forward;
  return WindowKey::none;
}

}  // namespace quorvane::host
