#pragma once
// A page's menu as the dbusmenu protocol (com.canonical.dbusmenu) describes
// it to the tray: a tree of numbered items, each with the properties the
// protocol names ("type", "label", "enabled", "toggle-type", "toggle-state",
// "shortcut", "children-display"). Pure: the tray's exporter turns it into
// D-Bus values, and encodes icons ("icon-data", PNG) itself.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "menus/accelerator.hpp"
#include "menus/menu_model.hpp"

namespace quorvane::host {

using DbusMenuShortcut = std::vector<std::vector<std::string>>;
using DbusMenuValue = std::variant<std::string, bool, int, DbusMenuShortcut>;

struct DbusMenuItem {
  int id = 0;
  std::map<std::string, DbusMenuValue> properties;
  std::shared_ptr<const ImageResource> icon;  // sent as "icon-data"
  std::vector<DbusMenuItem> children;
};

// The numbers of a tree's nodes. The protocol names items by number, and a
// host may ask about one long after it read the layout: a node keeps its
// number as long as it lives, and a number is never given to another node.
// The top of the tree is 0.
class DbusMenuIds {
 public:
  explicit DbusMenuIds(std::shared_ptr<MenuItemResource> top) : top_(std::move(top)) {}
  const std::shared_ptr<MenuItemResource>& top() const { return top_; }

  int id_of(const MenuItemResource& node);
  // The live node numbered `id`, or null.
  std::shared_ptr<MenuItemResource> node(int id) const;

 private:
  std::shared_ptr<MenuItemResource> top_;
  std::map<const MenuItemResource*, std::pair<int, std::weak_ptr<const MenuItemResource>>> ids_;
  std::map<int, std::weak_ptr<MenuItemResource>> nodes_;
  int next_ = 1;
};

// The item for `node` and, `depth` levels down (-1: all), those below it.
DbusMenuItem dbusmenu_layout(const MenuItemResource& node, DbusMenuIds& ids, int depth = -1);

// The properties of one node alone (no children).
DbusMenuItem dbusmenu_item(const MenuItemResource& node, DbusMenuIds& ids);

// "Ctrl+Shift+S" as the protocol writes it: [["Control", "Shift", "s"]].
DbusMenuShortcut dbusmenu_shortcut(const Accelerator& accelerator);

}  // namespace quorvane::host
