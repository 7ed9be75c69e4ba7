#include "menus/gtk/window_menus.hpp"

#include <map>

#include "gtk/gref.hpp"
#include "menus/gtk/menu_widgets.hpp"

namespace quorvane::host {
namespace {

struct WindowMenus {
  std::weak_ptr<MenuResource> own;   // the window menu, if the page set one
  std::unique_ptr<MenuWidgets> bar;  // what the window shows: own, or the app menu
  std::unique_ptr<MenuWidgets> popup;
};

// Main thread only, as every widget here. An entry lives as long as its
// window; the application menu belongs to no window.
std::map<GtkWindow*, WindowMenus>& registry() {
  // Never destroyed: widgets must not be touched after GTK is gone.
  static auto* menus = new std::map<GtkWindow*, WindowMenus>;
  return *menus;
}

std::weak_ptr<MenuResource>& app_menu() {
  static std::weak_ptr<MenuResource> menu;
  return menu;
}

void forget(GtkWidget* window, gpointer) noexcept { registry().erase(GTK_WINDOW(window)); }

WindowMenus* menus_of(HostWindow& window) {
  GtkWindow* gtk = window.window();
  if (!gtk) return nullptr;
  auto found = registry().find(gtk);
  if (found == registry().end()) {
    found = registry().emplace(gtk, WindowMenus{}).first;
    g_signal_connect(gtk, "destroy", G_CALLBACK(forget), nullptr);
  }
  return &found->second;
}

// Shows the menu the window should have now: its own, else the app menu.
void refresh(HostWindow& window) {
  WindowMenus* menus = menus_of(window);
  if (!menus) return;
  std::shared_ptr<MenuItemResource> wanted = menus->own.lock();
  if (!wanted) wanted = app_menu().lock();
  if (menus->bar && wanted && menus->bar->shows(wanted.get())) return;
  menus->bar.reset();
  if (!wanted) return;
  HostWindow* shown_in = &window;
  menus->bar = std::make_unique<MenuWidgets>(wanted, MenuWidgets::Shape::bar,
                                             [shown_in] { refresh(*shown_in); });
  gtk_box_pack_start(window.menu_slot(), menus->bar->widget(), FALSE, FALSE, 0);
  gtk_widget_show_all(menus->bar->widget());
}

// `keyval` in lower case; `modifiers` Accelerator bits.
bool matches(const Accelerator& accelerator, guint keyval, unsigned modifiers) {
  guint wanted = gdk_keyval_from_name(accelerator.key.c_str());
  if (wanted == 0 || wanted == GDK_KEY_VoidSymbol) return false;
  wanted = gdk_keyval_to_lower(wanted);
  if (keyval != wanted) return false;
  if (modifiers == accelerator.modifiers) return true;
  // A symbol typed with Shift ("+" on many layouts) needs no Shift written.
  const bool caseless = gdk_keyval_to_upper(wanted) == wanted;
  return caseless && !(accelerator.modifiers & Accelerator::shift) &&
         (modifiers & ~Accelerator::shift) == accelerator.modifiers;
}

std::shared_ptr<MenuItemResource> accelerated(const MenuItemResource& holder, guint keyval,
                                              unsigned modifiers) {
  for (const auto& item : holder.items()) {
    if (!item->enabled() || item->is_separator()) continue;
    if (item->holds_items()) {
      if (auto found = accelerated(*item, keyval, modifiers)) return found;
    } else if (item->accelerator() && matches(*item->accelerator(), keyval, modifiers)) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace

void set_window_menu(HostWindow& window, const std::shared_ptr<MenuResource>& menu) {
  WindowMenus* menus = menus_of(window);
  if (!menus) return;
  menus->own = menu;
  refresh(window);
}

void set_app_menu(HostRuntime& runtime, const std::shared_ptr<MenuResource>& menu) {
  app_menu() = menu;
  for (auto& window : runtime.windows) {
    if (window->window()) refresh(*window);
  }
}

bool popup_menu(HostWindow& window, const std::shared_ptr<MenuItemResource>& menu,
                std::optional<MenuPoint> at) {
  WindowMenus* menus = menus_of(window);
  GtkWidget* toplevel = GTK_WIDGET(window.window());
  GdkWindow* gdk = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  if (!menus || !gdk || !gtk_widget_get_mapped(toplevel)) return false;
  HostWindow* shown_in = &window;
  menus->popup.reset();
  menus->popup = std::make_unique<MenuWidgets>(menu, MenuWidgets::Shape::popup, [shown_in] {
    if (WindowMenus* gone_from = menus_of(*shown_in)) gone_from->popup.reset();
  });
  GtkMenu* popup = GTK_MENU(menus->popup->widget());
  gtk_menu_attach_to_widget(popup, toplevel, nullptr);
  gtk_widget_show_all(GTK_WIDGET(popup));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    point.x = at->x;
    point.y = at->y;
  } else if (pointer) {
    gdk_window_get_device_position(gdk, pointer, &point.x, &point.y, nullptr);
  }
  // The page asks from a bridge request, not from an event GTK is handling,
  // so GTK has no event to take the pointer device and time from (and says
  // so on stderr): give it a press of the pointer, as a right click would.
  GPtr<GdkEvent> trigger(gtk_get_current_event());
  if (!trigger && pointer) {
    trigger.reset(gdk_event_new(GDK_BUTTON_PRESS));
    trigger->button.window = GDK_WINDOW(g_object_ref(gdk));
    trigger->button.send_event = TRUE;
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(trigger.get(), pointer);
  }
  gtk_menu_popup_at_rect(popup, gdk, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger.get());
  return true;
}

bool activate_menu_accelerator(HostWindow& window, unsigned keyval, unsigned modifiers) {
  auto found = window.window() ? registry().find(window.window()) : registry().end();
  if (found == registry().end() || !found->second.bar) return false;
  auto top = found->second.bar->top();
  if (!top) return false;
  auto item = accelerated(*top, keyval, modifiers);
  if (!item) return false;
  item->activate();
  return true;
}

}  // namespace quorvane::host
