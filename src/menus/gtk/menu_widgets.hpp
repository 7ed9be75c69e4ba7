#pragma once
// The GTK widgets that show one menu tree (menu_model.hpp): a GtkMenuBar for
// a window's menu, or a GtkMenu for a context menu. They follow the tree as
// it changes: a text, a check mark, an enabled flag, an icon or an
// accelerator changes in place, at once, even while the menu is open; a
// change in the items rebuilds the widgets on the next turn of the main loop
// (an open submenu closes then). A click activates the item in the tree,
// which toggles a check item and tells the page.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>

#include "gtk/gref.hpp"
#include "menus/menu_model.hpp"

namespace quorvane::host {

// An accelerator's modifiers (Accelerator::ctrl, …) as GDK's.
GdkModifierType gdk_modifiers(unsigned modifiers);

class MenuWidgets {
 public:
  enum class Shape { bar, popup };
  // `gone` runs (on a later turn of the main loop) once the tree's top is
  // destroyed: the owner then lets these widgets go.
  MenuWidgets(const std::shared_ptr<MenuItemResource>& top, Shape shape,
              std::function<void()> gone);
  ~MenuWidgets();  // destroys the widgets
  MenuWidgets(const MenuWidgets&) = delete;
  MenuWidgets& operator=(const MenuWidgets&) = delete;

  GtkWidget* widget() const { return shell_.get(); }
  // Whether these widgets show `node` as their top.
  bool shows(const MenuItemResource* node) const {
    return node && node == top_raw_ && !top_.expired();
  }
  std::shared_ptr<MenuItemResource> top() const { return top_.lock(); }

 private:
  struct Shown {
    GtkWidget* item;
    GtkWidget* label;  // a GtkAccelLabel, or null for a separator
    GtkWidget* image;  // icon items only
  };
  void build(GtkMenuShell* shell, const MenuItemResource& holder);
  GtkWidget* make_item(const std::shared_ptr<MenuItemResource>& node);
  void update(const MenuItemResource& node, MenuChange::What what);
  void changed(const MenuChange& change);
  void rebuild_soon();
  void rebuild();
  static void on_activate(GtkMenuItem* item, gpointer data) noexcept;

  std::weak_ptr<MenuItemResource> top_;
  const MenuItemResource* top_raw_;
  GRef<GtkWidget> shell_;  // held by a reference of ours
  std::multimap<const MenuItemResource*, Shown> shown_;
  MenuSubscription subscription_;
  std::function<void()> gone_;
  bool updating_ = false;  // setting a check mark ourselves activates nothing
  // Shared with callbacks queued on the main loop, which may outlive us.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool rebuild_queued_ = false;
};

}  // namespace quorvane::host
