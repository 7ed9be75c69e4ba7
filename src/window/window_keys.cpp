/*
 * Maps an X keysym and the modifier bits held with it to one of the window's own actions, or to
 * none so that the key goes on to the page. Modifiers must equal a set exactly, so an extra held
 * key matches nothing; Ctrl+Alt+R, for example, gives none.
 */
#include "window/window_keys.hpp"

namespace quorvane::host {
namespace {

// X keysyms (X11/keysymdef.h, XF86keysym.h).
constexpr unsigned kF5 = 0xffc2;
constexpr unsigned kF11 = 0xffc8;
constexpr unsigned kLeft = 0xff51;
constexpr unsigned kRight = 0xff53;
constexpr unsigned kKeypadLeft = 0xff96;
constexpr unsigned kKeypadRight = 0xff98;
constexpr unsigned kBrowserBack = 0x1008ff26;
constexpr unsigned kBrowserForward = 0x1008ff27;
constexpr unsigned kBrowserReload = 0x1008ff73;

}  // namespace

WindowKey window_key(unsigned keyval, unsigned modifiers) {
  // Each flag means exactly that set is held, not at least that set.
  const bool none = modifiers == 0;
  const bool ctrl = modifiers == Accelerator::ctrl;
  const bool ctrl_shift = modifiers == (Accelerator::ctrl | Accelerator::shift);
  const bool alt = modifiers == Accelerator::alt;
  switch (keyval) {
    case kF5:
      if (none) return WindowKey::reload;
      // Shift+F5 and Ctrl+F5 both reload from the server; Ctrl+Shift+F5 falls through to none.
      if (modifiers == Accelerator::shift || ctrl) return WindowKey::reload_from_server;
      return WindowKey::none;
    // Only the lower-case keysym matches, so the caller must lower-case the letter even with Shift
    // held, or Ctrl+Shift+R would never match here.
    case 'r':
      if (ctrl) return WindowKey::reload;
      return ctrl_shift ? WindowKey::reload_from_server : WindowKey::none;
    case 'f':
      return ctrl ? WindowKey::find : WindowKey::none;
    case 'w':
    case 'q':
      return ctrl ? WindowKey::close : WindowKey::none;
    case kLeft:
    case kKeypadLeft:
      return alt ? WindowKey::back : WindowKey::none;
    case kRight:
    case kKeypadRight:
      return alt ? WindowKey::forward : WindowKey::none;
    case kF11:
      // F11 counts only with no modifier held.
      return none ? WindowKey::fullscreen : WindowKey::none;
    // The keyboard's own browser keys, whatever is held with them.
    case kBrowserBack:
      return WindowKey::back;
    case kBrowserForward:
      return WindowKey::forward;
    case kBrowserReload:
      return WindowKey::reload;
    default:
      return WindowKey::none;
  }
}

}  // namespace quorvane::host
