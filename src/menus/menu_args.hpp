#pragma once
// What a page sends to make menu nodes (plugin:menu|new), read into nodes of
// menu_model.hpp: the kind, and options {id, text, enabled, checked,
// accelerator, item, icon, items}. A menu's or submenu's `items` hold
// resource ids of nodes the page made before, or descriptions of new ones
// ({kind, text, …, items}), read the same way and appended in order.
//
// Pure, so that it can be tested and fuzzed without GTK: resource ids are
// looked up in the page's resource table, and the caller gives the nodes
// made their own ids once the whole call has succeeded.

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"
#include "menus/menu_model.hpp"
#include "runtime/resource_table.hpp"

namespace quorvane::host {

// One page's call: where its ids are looked up, and every node the call has
// made so far, each described node before the items inside it.
struct MenuMaking {
  const ResourceTable& resources;
  std::string_view webview;
  std::vector<std::shared_ptr<MenuItemResource>> made;
};

// The arguments of menu|new: {kind, options}.
Outcome<std::shared_ptr<MenuItemResource>> read_menu_new(MenuMaking& making,
                                                         const nlohmann::json& args);

// A node of `kind_name` from `options` (null or an object). One call makes
// at most 1000 nodes, nested at most 32 levels below the first.
Outcome<std::shared_ptr<MenuItemResource>> make_menu_node(MenuMaking& making,
                                                          std::string_view kind_name,
                                                          const nlohmann::json& options);

// The node a page names by its resource id (a positive whole number).
Outcome<std::shared_ptr<MenuItemResource>> menu_item_of(const ResourceTable& resources,
                                                        std::string_view webview,
                                                        const nlohmann::json& rid);

}  // namespace quorvane::host
