#include "menus/menu_args.hpp"

#include <string>
#include <utility>

#include "images/image_resource.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;
using Node = std::shared_ptr<MenuItemResource>;

// Every node a call makes is checked against every id already in its tree,
// and menus are walked by recursion, here and wherever they are shown: a
// page's description of a few hundred KiB holding tens of thousands of nodes,
// or nested as deep, would hold the main thread for minutes or overflow its
// stack. Real menus have a few levels and tens of items.
constexpr int kMaxMenuDepth = 32;
constexpr size_t kMaxMenuNodes = 1000;

Outcome<Node> make_node(MenuMaking& making, std::string_view kind_name, const json& options,
                        int depth);

Failure bad_option(std::string_view key, std::string_view expected) {
  return Failure{"menu option \"" + std::string(key) + "\" must be " + std::string(expected)};
}

// `items`: resource ids of nodes already made, or descriptions of new ones.
// A description without a kind is a submenu when it has items, a predefined
// item when it names one, and a plain item otherwise.
Outcome<Nothing> add_items(MenuMaking& making, const Node& holder, const json& items, int depth) {
  if (items.is_null()) return Nothing{};
  if (!items.is_array()) return bad_option("items", "an array");
  for (const auto& entry : items) {
    Outcome<Node> child = Failure{""};
    if (entry.is_object()) {
      const std::string kind =
          entry.contains("kind") && entry["kind"].is_string()
              ? entry["kind"].get<std::string>()
              : (entry.contains("items") ? "submenu"
                                         : (entry.contains("item") ? "predefined" : "item"));
      child = make_node(making, kind, entry, depth);
    } else {
      child = menu_item_of(making.resources, making.webview, entry);
    }
    if (!child.ok()) return Failure{child.error()};
    if (auto added = holder->append(child.value()); !added.ok()) return added;
  }
  return Nothing{};
}

Outcome<Node> make_node(MenuMaking& making, std::string_view kind_name, const json& options,
                        int depth) {
  if (depth > kMaxMenuDepth) {
    return Failure{"a menu description nests deeper than " + std::to_string(kMaxMenuDepth) +
                   " levels"};
  }
  if (making.made.size() >= kMaxMenuNodes) {
    return Failure{"a menu description makes more than " + std::to_string(kMaxMenuNodes) +
                   " nodes"};
  }
  auto kind = menu_kind_named(kind_name);
  if (!kind.ok()) return Failure{kind.error()};
  if (!options.is_null() && !options.is_object()) return bad_option("options", "an object");
  const json none;
  auto option = [&](const char* key) -> const json& {
    if (options.is_object()) {
      if (auto it = options.find(key); it != options.end()) return *it;
    }
    return none;
  };
  MenuItemFields fields;
  fields.kind = kind.value();
  for (auto [key, target] : {std::pair{"id", &fields.id}, std::pair{"text", &fields.text},
                             std::pair{"accelerator", &fields.accelerator}}) {
    const json& value = option(key);
    if (value.is_null()) continue;
    if (!value.is_string()) return bad_option(key, "a string");
    *target = value.get<std::string>();
  }
  for (auto [key, target] :
       {std::pair{"enabled", &fields.enabled}, std::pair{"checked", &fields.checked}}) {
    const json& value = option(key);
    if (value.is_null()) continue;
    if (!value.is_boolean()) return bad_option(key, "true or false");
    *target = value.get<bool>();
  }
  if (fields.kind == MenuKind::predefined) {
    const json& item = option("item");
    if (!item.is_string()) return bad_option("item", "the name of a predefined item");
    auto action = predefined_action_named(item.get<std::string>());
    if (!action.ok()) return Failure{action.error()};
    fields.predefined = action.value();
  }
  if (const json& icon = option("icon"); !icon.is_null()) {
    if (!icon.is_number_integer()) return bad_option("icon", "the resource id of an image");
    auto image =
        making.resources.get<ImageResource>(making.webview, icon.get<ResourceId>(), "image");
    if (!image.ok()) return Failure{image.error()};
    fields.icon = image.value();
  }
  auto node = MenuItemResource::make(std::move(fields));
  if (!node.ok()) return Failure{node.error()};
  making.made.push_back(node.value());
  if (node.value()->holds_items()) {
    if (auto added = add_items(making, node.value(), option("items"), depth + 1); !added.ok()) {
      return Failure{added.error()};
    }
  }
  return node.value();
}

}  // namespace

Outcome<Node> menu_item_of(const ResourceTable& resources, std::string_view webview,
                           const json& rid) {
  if (!rid.is_number_integer() || rid.get<long long>() < 1) {
    return Failure{"a menu item is given by its resource id (a positive whole number)"};
  }
  auto node = resources.get<MenuItemResource>(webview, rid.get<ResourceId>(), "menu item");
  if (!node.ok()) return Failure{node.error()};
  return node.value();
}

Outcome<Node> make_menu_node(MenuMaking& making, std::string_view kind_name, const json& options) {
  return make_node(making, kind_name, options, 0);
}

Outcome<Node> read_menu_new(MenuMaking& making, const json& args) {
  if (!args.contains("kind") || !args["kind"].is_string()) {
    return Failure{
        "command plugin:menu|new needs \"kind\": menu, submenu, item, check, icon, separator or "
        "predefined"};
  }
  // By reference: a copy of what the page sent recurses as deep as it nests.
  static const json none;
  const auto options = args.find("options");
  return make_menu_node(making, args["kind"].get<std::string>(),
                        options == args.end() ? none : *options);
}

}  // namespace quorvane::host
