#pragma once
// Where menus appear in the windows, and their accelerators.
//
// - The window menu is a menu bar above the page (in the window's menu
//   slot). Setting another replaces it; removing it, or the menu going (its
//   page closed it, navigated or went), gives the page its full height back.
// - The application menu is, on Linux, the menu bar of every window that has
//   no window menu of its own. The help menu and the windows menu of another
//   platform's menu bar have no counterpart here: they change nothing.
// - A context menu pops up at the pointer, or at a point in the window's
//   logical pixels; popping up another closes the first.
// - Accelerators of the menu bar shown work while the window has the focus.
//   As in native programs, an accelerator takes its key: the page does not
//   see it. The window's own keys (reload, find, …) come first.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "menus/menu_model.hpp"
#include "window/gtk/host_window.hpp"

namespace quorvane::host {

// `menu` null removes the window menu.
void set_window_menu(HostWindow& window, const std::shared_ptr<MenuResource>& menu);
void set_app_menu(HostRuntime& runtime, const std::shared_ptr<MenuResource>& menu);

struct MenuPoint {
  int x;
  int y;
};
// Pops `menu` (a menu or a submenu) up over the window; false when the
// window is not shown.
bool popup_menu(HostWindow& window, const std::shared_ptr<MenuItemResource>& menu,
                std::optional<MenuPoint> at);

// Activates the item of the window's menu bar whose accelerator is `keyval`
// (a key value in lower case) with `modifiers` (Accelerator bits) held;
// false (the key goes on) when there is none. The window tries each key
// value of a press (window/gtk/window_keys.hpp).
bool activate_menu_accelerator(HostWindow& window, unsigned keyval, unsigned modifiers);

}  // namespace quorvane::host
