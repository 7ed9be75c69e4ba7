#include "window/gtk/context_menu_guard.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace quorvane::host {
namespace {

constexpr std::array kNewWindowActions{
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
};

bool does_nothing_here(WebKitContextMenuItem* item) {
  const auto action = webkit_context_menu_item_get_stock_action(item);
  return std::find(kNewWindowActions.begin(), kNewWindowActions.end(), action) !=
         kNewWindowActions.end();
}

// Items to leave out: those above, then separators at either end or next
// to another once they are gone.
std::vector<WebKitContextMenuItem*> left_out(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> kept;
  std::vector<WebKitContextMenuItem*> out;
  for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
    (does_nothing_here(item) ? out : kept).push_back(item);
  }
  bool after_separator = true;  // the start counts as one
  for (auto* item : kept) {
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && after_separator) out.push_back(item);
    after_separator = separator;
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (std::find(out.begin(), out.end(), *it) != out.end()) continue;
    if (!webkit_context_menu_item_is_separator(*it)) break;
    out.push_back(*it);
  }
  return out;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) noexcept {
  try {
    // TRUE: handled here, so the engine shows no menu.
    return trim_context_menu(menu) ? FALSE : TRUE;
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

bool trim_context_menu(WebKitContextMenu* menu) {
  // The menu holds its items: each one stays valid until it is removed.
  for (auto* item : left_out(menu)) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

void guard_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace quorvane::host
