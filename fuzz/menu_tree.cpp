// What a page sends to plugin:menu|new: a request body, read as the bridge
// reads it, then into a tree of menu nodes. The page's resource table holds
// a few nodes made before (an item, a submenu with an item inside, a check
// item, a top-level menu, a closed one and one of another webview) and an
// image, so that descriptions can name them by resource id.
//
// Invariants:
// - a refusal is one of the texts the reading and the menu model give;
// - a tree that is made holds every node the call made and no other new
//   one, the first made being the top; its ids are unique, and finding each
//   id from the top gives that very node;
// - every described node that was made holds what was asked (kind, id,
//   text, enabled, checked, accelerator, icon, predefined action, its items
//   in order, nodes named by resource id being the table's own), with the
//   documented defaults for what was not, and without what its kind has
//   not (a separator's text, a submenu's or separator's accelerator);
// - the nodes made before are left as they were, made or refused.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json_args.hpp"
#include "fuzz_support.hpp"
#include "images/image_resource.hpp"
#include "menus/menu_args.hpp"
#include "menus/menu_model.hpp"
#include "runtime/resource_table.hpp"

namespace {

using nlohmann::json;
using quorvane::fuzz::check;
using namespace quorvane::host;
using Node = std::shared_ptr<MenuItemResource>;

constexpr std::string_view kPage = "main";

Node node(MenuKind kind, std::string id, std::string text = "made before") {
  MenuItemFields fields;
  fields.kind = kind;
  fields.id = std::move(id);
  fields.text = std::move(text);
  return MenuItemResource::make(std::move(fields)).value();
}

// Resource ids 1 … 8, in this order.
struct Fixture {
  ResourceTable table;
  Node item = node(MenuKind::item, "pre-item");
  Node submenu = node(MenuKind::submenu, "pre-sub");
  Node child = node(MenuKind::item, "pre-child");
  Node check_item = node(MenuKind::check, "pre-check");
  std::shared_ptr<MenuResource> menu = MenuResource::make("pre-menu");
  std::shared_ptr<ImageResource> image =
      std::make_shared<ImageResource>(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});

  Fixture() {
    (void)submenu->append(child);
    const auto main = table.owner(kPage);
    for (const std::shared_ptr<Resource>& each : std::initializer_list<std::shared_ptr<Resource>>{
             item, submenu, child, check_item, menu, image}) {
      (void)table.add(main, each);
    }
    (void)table.add(table.owner("other"), node(MenuKind::item, "elsewhere"));  // 7
    (void)table.add(main, node(MenuKind::item, "closed"));                     // 8
    (void)table.close(kPage, 8);
  }

  bool unchanged() const {
    return submenu->items().size() == 1 && submenu->items()[0] == child && item->items().empty() &&
           menu->items().empty() && table.size() == 7;
  }
};

bool digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool quoted_between(std::string_view text, std::string_view head, std::string_view tail) {
  return text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

bool known_refusal(std::string_view text) {
  static const std::set<std::string, std::less<>> whole{
      "command plugin:menu|new needs \"kind\": menu, submenu, item, check, icon, separator or "
      "predefined",
      "menu option \"id\" must be a string",
      "menu option \"text\" must be a string",
      "menu option \"accelerator\" must be a string",
      "menu option \"enabled\" must be true or false",
      "menu option \"checked\" must be true or false",
      "menu option \"item\" must be the name of a predefined item",
      "menu option \"icon\" must be the resource id of an image",
      "menu option \"items\" must be an array",
      "menu option \"options\" must be an object",
      "a menu item is given by its resource id (a positive whole number)",
      "a menu description nests deeper than 32 levels",
      "a menu description makes more than 1000 nodes",
  };
  if (whole.contains(text)) return true;
  if (quoted_between(text, "unknown menu item kind \"",
                     "\" (expected menu, submenu, item, check, icon, separator or predefined)") ||
      quoted_between(text, "unknown predefined menu item \"", "\"") ||
      quoted_between(text, "invalid accelerator \"", "") ||
      quoted_between(text, "the menu \"", "\" goes inside no other menu (make it a submenu)") ||
      quoted_between(text, "the submenu \"", "\" cannot go inside itself") ||
      quoted_between(text, "the submenu \"", ": putting it there would make a cycle") ||
      quoted_between(text, "the id \"", "\" is already used in this menu") ||
      (text.starts_with("putting \"") &&
       (text.ends_with("would nest a menu deeper than 64 levels") ||
        text.ends_with("would make a menu of more than 10000 nodes")))) {
    return true;
  }
  if (text.starts_with("resource ")) {
    std::string_view rest = text.substr(9);
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos || !digits(rest.substr(0, space))) return false;
    rest = rest.substr(space);
    return rest == " does not exist" || rest == " has been closed" ||
           rest == " belongs to another webview" || rest.starts_with(" is a");
  }
  return false;
}

const json& option(const json& options, const char* key) {
  static const json none;
  if (options.is_object()) {
    if (auto it = options.find(key); it != options.end()) return *it;
  }
  return none;
}

std::string string_option(const json& options, const char* key) {
  const json& value = option(options, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool bool_option(const json& options, const char* key, bool otherwise) {
  const json& value = option(options, key);
  return value.is_boolean() ? value.get<bool>() : otherwise;
}

// The kind an entry of `items` stands for when it names none.
std::string entry_kind(const json& entry) {
  if (entry.contains("kind") && entry["kind"].is_string()) return entry["kind"].get<std::string>();
  if (entry.contains("items")) return "submenu";
  return entry.contains("item") ? "predefined" : "item";
}

struct Walk {
  const Fixture& fixture;
  std::vector<const MenuItemResource*> described;  // new nodes, in the order described

  // `made` was described by `options` as a `kind_name`.
  void described_as(const json& options, const std::string& kind_name,
                    const MenuItemResource& made) {
    described.push_back(&made);
    const auto kind = menu_kind_named(kind_name);
    check(kind.ok(), "a node was made of a kind that is refused", kind_name);
    check(made.menu_kind() == kind.value(), "the kind asked for", kind_name);

    const std::string id = string_option(options, "id");
    check(id.empty() ? made.id().starts_with("quorvane-menu-") : made.id() == id,
          "the id asked for", made.id());

    PredefinedAction action = PredefinedAction::none;
    if (kind.value() == MenuKind::predefined) {
      action = predefined_action_named(string_option(options, "item")).value();
    }
    check(made.predefined() == action, "the predefined action asked for", made.id());

    const bool menu = kind.value() == MenuKind::menu;
    const bool separator =
        kind.value() == MenuKind::separator || action == PredefinedAction::separator;
    std::string text = menu || separator ? "" : string_option(options, "text");
    if (text.empty() && action != PredefinedAction::none) text = predefined_text(action);
    check(made.text() == text, "the text asked for", made.text());
    check(made.enabled() == (menu || bool_option(options, "enabled", true)),
          "the enabled state asked for", made.id());
    check(made.checked() ==
              (kind.value() == MenuKind::check && bool_option(options, "checked", false)),
          "a check mark only where asked, on a check item", made.id());

    const bool takes_accelerator = !menu && !separator && kind.value() != MenuKind::submenu;
    const std::string accelerator = takes_accelerator ? string_option(options, "accelerator") : "";
    if (!accelerator.empty() || action == PredefinedAction::none) {
      check(made.accelerator_text() == accelerator, "the accelerator asked for",
            made.accelerator_text());
    }
    check(made.accelerator().has_value() == !made.accelerator_text().empty(),
          "an accelerator exactly when there is its text", made.accelerator_text());
    if (made.accelerator()) {
      const auto again = parse_accelerator(made.accelerator_text());
      check(again.ok() && again.value() == *made.accelerator(), "the accelerator reads as its text",
            made.accelerator_text());
    }

    const bool icon = kind.value() == MenuKind::icon && !option(options, "icon").is_null();
    check(made.icon() == (icon ? fixture.image : nullptr), "the icon asked for, on an icon item",
          made.id());

    const json& items = option(options, "items");
    if (!made.holds_items() || items.is_null()) {
      check(made.items().empty(), "items only in a menu or submenu, as asked", made.id());
      return;
    }
    check(items.is_array() && items.size() == made.items().size(), "every item asked for",
          made.id());
    for (size_t i = 0; i < items.size(); ++i) {
      const json& entry = items[i];
      const MenuItemResource& held = *made.items()[i];
      if (entry.is_object()) {
        described_as(entry, entry_kind(entry), held);
      } else {
        const auto named = fixture.table.get<MenuItemResource>(kPage, entry.get<ResourceId>(), "");
        check(named.ok() && named.value().get() == &held, "an item named by id is the table's own",
              held.id());
      }
    }
  }
};

void collect(const MenuItemResource& top, std::vector<const MenuItemResource*>& all) {
  all.push_back(&top);
  for (const auto& item : top.items()) collect(*item, all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const json args = parse_arguments(body);
  Fixture fixture;
  {
    MenuMaking making{fixture.table, kPage, {}};
    const auto made = read_menu_new(making, args);
    if (!made.ok()) {
      check(known_refusal(made.error()), "a refusal the reading or the model gives", made.error());
      making.made.clear();
    } else {
      const Node& top = made.value();
      check(!making.made.empty() && making.made.front() == top, "the first node made is the top",
            top->id());

      Walk walk{fixture, {}};
      walk.described_as(option(args, "options"), args["kind"].get<std::string>(), *top);
      check(walk.described.size() == making.made.size(), "as many nodes made as described",
            top->id());
      for (const auto& each : making.made) {
        check(std::find(walk.described.begin(), walk.described.end(), each.get()) !=
                  walk.described.end(),
              "every node made was described", each->id());
      }

      std::vector<const MenuItemResource*> all;
      collect(*top, all);
      std::set<std::string> ids;
      for (const auto* each : all) {
        check(ids.insert(each->id()).second, "ids unique in a tree", each->id());
        if (each != top.get()) {
          check(top->find(each->id()).get() == each, "an id finds its own node", each->id());
        }
      }
    }
  }
  check(fixture.unchanged(), "the nodes made before are left as they were");
  return 0;
}
