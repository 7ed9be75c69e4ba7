/*
 * Maps menu model nodes to the integer ids used by dbusmenu, and builds plain DbusMenuItem trees
 * that the tray export turns into bus replies. The root is always id 0, and every other node gets
 * the next number the first time it is seen. Ids hold only weak references to their nodes, so an
 * id whose node was freed resolves to null. dbusmenu_item describes one node, and dbusmenu_layout
 * recurses down to a depth.
 */
#include "tray/tray_menu_layout.hpp"

namespace quorvane::host {

int DbusMenuIds::id_of(const MenuItemResource& node) {
  if (&node == top_.get()) return 0;
  auto found = ids_.find(&node);
  // A node freed and another made at its address is another node.
  if (found != ids_.end() && !found->second.second.expired()) return found->second.first;
  // Ids are never reused: a node seen again at a recycled address gets the next number.
  const int id = next_++;
  auto shared = std::const_pointer_cast<MenuItemResource>(node.shared_from_this());
  ids_[&node] = {id, shared};
  nodes_[id] = shared;
  return id;
}

std::shared_ptr<MenuItemResource> DbusMenuIds::node(int id) const {
  if (id == 0) return top_;
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second.lock();
}

DbusMenuShortcut dbusmenu_shortcut(const Accelerator& accelerator) {
  std::vector<std::string> keys;
  if (accelerator.modifiers & Accelerator::ctrl) keys.push_back("Control");
  if (accelerator.modifiers & Accelerator::alt) keys.push_back("Alt");
  if (accelerator.modifiers & Accelerator::shift) keys.push_back("Shift");
  if (accelerator.modifiers & Accelerator::super) keys.push_back("Super");
  keys.push_back(accelerator.key);
  return {keys};
}

DbusMenuItem dbusmenu_item(const MenuItemResource& node, DbusMenuIds& ids) {
  DbusMenuItem item;
  item.id = ids.id_of(node);
  auto& p = item.properties;
  if (node.is_separator()) {
    p["type"] = std::string("separator");
    return item;
  }
  if (item.id == 0) {
    p["children-display"] = std::string("submenu");
    return item;
  }
  const bool predefined = node.predefined() != PredefinedAction::none;
  // A predefined action that has no text of its own shows its stock label.
  p["label"] = node.text().empty() && predefined ? std::string(predefined_text(node.predefined()))
                                                 : node.text();
  p["enabled"] = node.enabled();
  if (node.holds_items()) p["children-display"] = std::string("submenu");
  if (node.menu_kind() == MenuKind::check) {
    p["toggle-type"] = std::string("checkmark");
    p["toggle-state"] = node.checked() ? 1 : 0;
  }
  if (node.accelerator()) p["shortcut"] = dbusmenu_shortcut(*node.accelerator());
  item.icon = node.icon();
  return item;
}

DbusMenuItem dbusmenu_layout(const MenuItemResource& node, DbusMenuIds& ids, int depth) {
  DbusMenuItem item = dbusmenu_item(node, ids);
  if (depth == 0) return item;
  for (const auto& child : node.items()) {
    // A negative depth stays -1 for the whole subtree; a positive one counts down, e.g. depth 1
    // gives the node and its children and nothing below them.
    item.children.push_back(dbusmenu_layout(*child, ids, depth < 0 ? -1 : depth - 1));
  }
  return item;
}

}  // namespace quorvane::host
