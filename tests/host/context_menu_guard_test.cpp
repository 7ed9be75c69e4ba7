// The engine's context menu as the guard leaves it.

#include "window/gtk/context_menu_guard.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "host_fixture.hpp"

namespace quorvane::host {
namespace {

// WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION stands for a separator here.
constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
using Actions = std::vector<WebKitContextMenuAction>;

// Builds a menu from a list of actions, turning each kSeparator entry into a separator item and
// any other action into its stock item; the caller owns the returned menu and must unref it.
WebKitContextMenu* menu_of(const Actions& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (const auto action : actions) {
    webkit_context_menu_append(menu, action == kSeparator
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

// Reads a menu back in the same form menu_of takes, with separators as kSeparator, so a test
// compares whole menus, separator positions included, against a plain list.
Actions actions_of(WebKitContextMenu* menu) {
  Actions out;
  for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
    out.push_back(webkit_context_menu_item_is_separator(item)
                      ? kSeparator
                      : webkit_context_menu_item_get_stock_action(item));
  }
  return out;
}

// One menu before and after trimming: name becomes the test's name, shown_by_the_engine is what
// the menu starts with, and left is exactly what must remain, in order.
struct TrimCase {
  const char* name;
  Actions shown_by_the_engine;
  Actions left;
};

class ContextMenuGuard : public HostTest, public testing::WithParamInterface<TrimCase> {};

TEST_P(ContextMenuGuard, LeavesOutWhatOpensNoWindowHere) {
  const auto& c = GetParam();
  WebKitContextMenu* menu = menu_of(c.shown_by_the_engine);
  // The return value is expected to be true exactly when something is left: the last case, a lone
  // open-link-in-new-window item, leaves {} and so expects false.
  EXPECT_EQ(trim_context_menu(menu), !c.left.empty());
  EXPECT_EQ(actions_of(menu), c.left);
  g_object_unref(menu);
}

// In "a group emptied leaves one separator", COPY, separator, OPEN_FRAME_IN_NEW_WINDOW, separator,
// RELOAD loses the frame item, and the two separators that then meet become one: COPY, separator,
// RELOAD.
INSTANTIATE_TEST_SUITE_P(
    Menus, ContextMenuGuard,
    testing::Values(
        TrimCase{
            "link",
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
             WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
             WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
             WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
             WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
        TrimCase{"image_in_a_link",
                 {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                  WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                  WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
                  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                  WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD},
                 {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                  WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
                  WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD}},
        TrimCase{"a group emptied leaves one separator",
                 {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
                 {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}},
        TrimCase{"separators left at the ends go",
                 {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW},
                 {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY}},
        TrimCase{"the page's own menu is untouched",
                 {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                  WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
                 {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                  WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}},
        TrimCase{"nothing left shows no menu",
                 {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW},
                 {}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_': "the page's own menu is untouched" becomes the_page_s_own_menu_is_untouched.
      std::string name = info.param.name;
      for (auto& c : name) {
        // The cast keeps std::isalnum defined for bytes above 127, which a plain char would pass
        // as negative values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The guard is on the view's own signal: what the engine is about to show
// reaches it, and a menu with nothing left is not shown.
using ContextMenuGuardOnAView = HostTest;

TEST_F(ContextMenuGuardOnAView, TrimsWhatTheViewIsAboutToShow) {
  // The new view is floating, so ref_sink takes that reference; destroying it and then unrefring
  // it releases the view in turn.
  GtkWidget* view = webkit_web_view_new();
  g_object_ref_sink(view);
  guard_context_menu(WEBKIT_WEB_VIEW(view));
  // Two menus: one that keeps an item, and one that loses its only item.
  for (const auto& [actions, left] :
       {std::pair{Actions{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                          WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW},
                  Actions{WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK}},
        std::pair{Actions{WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW}, Actions{}}}) {
    WebKitContextMenu* menu = menu_of(actions);
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    gboolean handled = FALSE;
    // The signal's return value lands in handled; a TRUE return keeps the engine from showing the
    // menu, so a trimmed-empty menu must come back TRUE and any other must come back FALSE.
    g_signal_emit_by_name(view, "context-menu", menu, event, nullptr, &handled);
    EXPECT_EQ(actions_of(menu), left);
    EXPECT_EQ(handled, left.empty() ? TRUE : FALSE) << "shown only with something in it";
    gdk_event_free(event);
    g_object_unref(menu);
  }
  // Destroying first, then dropping the reference taken by ref_sink, leaves no reference behind.
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
}  // namespace quorvane::host
