/*
 * Tests read_menu_new, which turns the arguments of a menu|new call into a menu tree, and
 * menu_item_of, which looks up an existing menu item by resource id. A fixture fills a
 * ResourceTable with nodes owned by "main", one owned by another webview and one closed, so that
 * references by id can hit each kind of lookup failure. The tests check the exact refusal texts,
 * that a refused call leaves existing nodes untouched, how each kind takes its options, that
 * making_.made lists the nodes built top first, and the limits on depth and node count.
 */
#include "menus/menu_args.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "images/image_resource.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;
using Node = std::shared_ptr<MenuItemResource>;

// Builds a node of the given kind and id with the text "before"; value() relies on make accepting
// these fields.
Node node(MenuKind kind, std::string id) {
  MenuItemFields fields;
  fields.kind = kind;
  fields.id = std::move(id);
  fields.text = "before";
  return MenuItemResource::make(std::move(fields)).value();
}

// What the page made before the call, by resource id: 1 an item, 2 a
// submenu holding 3, 4 an image, 5 a top-level menu, 6 another webview's
// item, 7 closed.
class MenuArgsTest : public ::testing::Test {
 protected:
  MenuArgsTest() {
    (void)submenu_->append(child_);
    // child_ is put into submenu_ before anything is added. The refusal test then checks that this
    // link survives every failed call.
    const auto main = table_.owner("main");
    // The ids the class comment gives depend on this order of adds. Closing resource 7 leaves it
    // known to the table, so a reference to it is refused as closed rather than as missing.
    for (const std::shared_ptr<Resource>& each :
         std::initializer_list<std::shared_ptr<Resource>>{item_, submenu_, child_, image_, menu_}) {
      (void)table_.add(main, each);
    }
    (void)table_.add(table_.owner("other"), node(MenuKind::item, "elsewhere"));
    (void)table_.add(main, node(MenuKind::item, "closed"));
    (void)table_.close("main", 7);
  }

  Outcome<Node> read(const json& args) {
    // made is cleared first, so that after each call it lists only the nodes that call built.
    making_.made.clear();
    return read_menu_new(making_, args);
  }

  ResourceTable table_;
  Node item_ = node(MenuKind::item, "pre-item");
  Node submenu_ = node(MenuKind::submenu, "pre-sub");
  Node child_ = node(MenuKind::item, "pre-child");
  std::shared_ptr<ImageResource> image_ =
      std::make_shared<ImageResource>(1, 1, std::vector<std::uint8_t>{0, 0, 0, 255});
  std::shared_ptr<MenuResource> menu_ = MenuResource::make("pre-menu");
  // The making context for the "main" webview; read_menu_new adds every node it builds to its made
  // list.
  MenuMaking making_{table_, "main", {}};
};

// A tree as one line: kind:id, then the items in brackets.
std::string shape(const MenuItemResource& node) {
  // Builds the line by recursion; a submenu s holding item a and check b gives "submenu:s[item:a
  // check:b]".
  std::string line = std::string(menu_kind_name(node.menu_kind())) + ":" + node.id();
  if (!node.items().empty()) {
    line += "[";
    // Siblings are separated by a space, but no space follows the opening bracket.
    for (const auto& item : node.items()) line += (line.back() == '[' ? "" : " ") + shape(*item);
    line += "]";
  }
  return line;
}

TEST_F(MenuArgsTest, RefusesWithTheFacilitysTexts) {
  struct Case {
    const char* args;
    const char* error;
  };
  // Each expected text is matched as a prefix, because some messages go on past it, as with the
  // nested menu whose generated id begins "quorvane-menu-".
  const Case cases[] = {
      {R"({})",
       "command plugin:menu|new needs \"kind\": menu, submenu, item, check, icon, separator or "
       "predefined"},
      {R"({"kind": 3})",
       "command plugin:menu|new needs \"kind\": menu, submenu, item, check, icon, separator or "
       "predefined"},
      {R"({"kind": "bar"})",
       "unknown menu item kind \"bar\" (expected menu, submenu, item, check, icon, separator or "
       "predefined)"},
      {R"({"kind": "item", "options": [1]})", "menu option \"options\" must be an object"},
      {R"({"kind": "item", "options": {"id": 5}})", "menu option \"id\" must be a string"},
      {R"({"kind": "item", "options": {"text": false}})", "menu option \"text\" must be a string"},
      {R"({"kind": "check", "options": {"checked": "yes"}})",
       "menu option \"checked\" must be true or false"},
      {R"({"kind": "item", "options": {"enabled": 0}})",
       "menu option \"enabled\" must be true or false"},
      {R"({"kind": "predefined"})", "menu option \"item\" must be the name of a predefined item"},
      {R"({"kind": "predefined", "options": {"item": "launch"}})",
       "unknown predefined menu item \"launch\""},
      {R"({"kind": "item", "options": {"accelerator": "Ctrl+Nope"}})",
       "invalid accelerator \"Ctrl+Nope\": \"Nope\" is not a key"},
      {R"({"kind": "icon", "options": {"icon": "4"}})",
       "menu option \"icon\" must be the resource id of an image"},
      {R"({"kind": "icon", "options": {"icon": 1}})", "resource 1 is a menu item, not an image"},
      {R"({"kind": "icon", "options": {"icon": 6}})", "resource 6 belongs to another webview"},
      {R"({"kind": "menu", "options": {"items": {}}})", "menu option \"items\" must be an array"},
      {R"({"kind": "menu", "options": {"items": [0]}})",
       "a menu item is given by its resource id (a positive whole number)"},
      {R"({"kind": "menu", "options": {"items": [1.5]}})",
       "a menu item is given by its resource id (a positive whole number)"},
      {R"({"kind": "menu", "options": {"items": [99]}})", "resource 99 does not exist"},
      {R"({"kind": "menu", "options": {"items": [7]}})", "resource 7 has been closed"},
      {R"({"kind": "menu", "options": {"items": [4]}})", "resource 4 is an image, not a menu item"},
      {R"({"kind": "menu", "options": {"items": [5]}})",
       "the menu \"pre-menu\" goes inside no other menu (make it a submenu)"},
      {R"({"kind": "menu", "options": {"items": [{"kind": "menu"}]}})",
       "the menu \"quorvane-menu-"},
      {R"({"kind": "menu", "options": {"items": [{"id": "a"}, {"items": [{"id": "a"}]}]}})",
       "the id \"a\" is already used in this menu"},
      {R"({"kind": "menu", "options": {"items": [2, 3]}})",
       "the id \"pre-child\" is already used in this menu"},
      {R"({"kind": "menu", "options": {"id": "pre-item", "items": [1]}})",
       "the id \"pre-item\" is already used in this menu"},
      // The first refusal deep inside is the answer.
      {R"({"kind": "menu", "options": {"items": [{"items": [{"kind": "check", "checked": 1}]}]}})",
       "menu option \"checked\" must be true or false"},
  };
  for (const auto& c : cases) {
    const auto made = read(json::parse(c.args));
    ASSERT_FALSE(made.ok()) << c.args;
    EXPECT_TRUE(made.error().starts_with(c.error)) << c.args << "\n  " << made.error();
    // Nothing made before changed, however far the call got.
    ASSERT_EQ(submenu_->items().size(), 1U);
    EXPECT_EQ(submenu_->items()[0], child_);
    EXPECT_TRUE(item_->items().empty());
  }
}

TEST_F(MenuArgsTest, BuildsTheTreeDescribedWithKindsTakenFromTheEntries) {
  // An entry with items but no kind becomes a submenu, an entry with "item" a predefined item, and
  // any other entry a plain item. Numbers refer to the table's own nodes, which are placed as they
  // are.
  const auto made = read(json::parse(R"({"kind": "menu", "options": {"id": "main", "items": [
      {"id": "file", "text": "File", "items": [
          {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
          {"kind": "separator", "id": "s"},
          {"id": "quit", "item": "quit"}]},
      {"kind": "submenu", "id": "view", "text": "View", "items": [
          {"kind": "check", "id": "dark", "text": "Dark", "checked": true},
          {"kind": "icon", "id": "pic", "text": "Pic", "icon": 4}]},
      1, 2]}})"));
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(shape(*made.value()),
            "menu:main[submenu:file[item:open separator:s predefined:quit] "
            "submenu:view[check:dark icon:pic] item:pre-item submenu:pre-sub[item:pre-child]]");
  // Made by this call: every described node, the top first; not those named
  // by resource id, which are the table's own.
  std::vector<std::string> ids;
  // made holds only the nodes this call built, in pre-order: the menu first, then each submenu
  // before its children.
  for (const auto& each : making_.made) ids.push_back(each->id());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"main", "file", "open", "s", "quit", "view", "dark", "pic"}));
  EXPECT_EQ(made.value()->items()[2], item_);
  EXPECT_EQ(made.value()->items()[3], submenu_);

  // The predefined quit item takes its default text and accelerator, while open keeps its
  // accelerator exactly as given.
  const auto& quit = *made.value()->find("quit");
  EXPECT_EQ(quit.predefined(), PredefinedAction::quit);
  EXPECT_EQ(quit.text(), "Quit");
  EXPECT_EQ(quit.accelerator_text(), "Ctrl+Q");
  EXPECT_EQ(made.value()->find("open")->accelerator_text(), "CmdOrCtrl+O");
  EXPECT_TRUE(made.value()->find("dark")->checked());
  EXPECT_EQ(made.value()->find("pic")->icon(), image_);
}

TEST_F(MenuArgsTest, TakesOnlyWhatTheKindHas) {
  struct Case {
    const char* args;
    const char* text;
    bool enabled;
    bool checked;
    bool icon;
    size_t items;
  };
  // Each case gives the expected text, enabled, checked, whether an icon is set, and the number of
  // children.
  const Case cases[] = {
      // A menu keeps no text and is always enabled.
      {R"({"kind": "menu", "options": {"text": "T", "enabled": false}})", "", true, false, false,
       0},
      // No check mark outside check items, no icon outside icon items, no
      // items inside an item.
      {R"({"kind": "item", "options": {"checked": true, "icon": 4, "items": [1]}})", "", true,
       false, false, 0},
      {R"({"kind": "check", "options": {"text": "C", "checked": true, "enabled": false}})", "C",
       false, true, false, 0},
      {R"({"kind": "icon", "options": {"icon": 4, "checked": true}})", "", true, false, true, 0},
      // Null is as good as not given.
      {R"({"kind": "item", "options": {"text": null, "enabled": null, "icon": null}})", "", true,
       false, false, 0},
      {R"({"kind": "predefined", "options": {"item": "select_all", "text": ""}})", "Select All",
       true, false, false, 0},
      {R"({"kind": "submenu", "options": {"text": "S", "items": [1, {"text": "x"}]}})", "S", true,
       false, false, 2},
  };
  for (const auto& c : cases) {
    const auto made = read(json::parse(c.args));
    ASSERT_TRUE(made.ok()) << c.args << ": " << made.error();
    const auto& n = *made.value();
    EXPECT_EQ(n.text(), c.text) << c.args;
    EXPECT_EQ(n.enabled(), c.enabled) << c.args;
    EXPECT_EQ(n.checked(), c.checked) << c.args;
    EXPECT_EQ(n.icon() != nullptr, c.icon) << c.args;
    EXPECT_EQ(n.items().size(), c.items) << c.args;
  }
}

// Submenus nested `depth` levels below a menu, or a menu of `width` items.
json nested(int depth) {
  // Starts from the leaf and wraps it depth times, so nested(2) is a menu holding a submenu, which
  // holds a submenu holding the leaf.
  json options = {{"text", "leaf"}};
  for (int level = 0; level < depth; ++level) {
    json items = json::array();
    items.push_back(std::move(options));
    options = json::object();
    options["kind"] = "submenu";
    options["text"] = "s";
    options["items"] = std::move(items);
  }
  // Moved all the way: a copy recurses as deep as the value nests.
  json items = json::array();
  items.push_back(std::move(options));
  json menu_options = json::object();
  menu_options["items"] = std::move(items);
  json args = json::object();
  args["kind"] = "menu";
  args["options"] = std::move(menu_options);
  return args;
}

json wide(int width) {
  json items = json::array();
  // Each empty object becomes a plain item, so wide(n) makes the menu plus n items: n + 1 nodes.
  for (int i = 0; i < width; ++i) items.push_back(json::object());
  return {{"kind", "menu"}, {"options", {{"items", items}}}};
}

// Every node a call makes is checked against the ids of its whole tree and
// trees are walked by recursion: 40,000 items took minutes, 10,000 levels
// overflowed the stack.
TEST_F(MenuArgsTest, BoundsHowMuchOneDescriptionMakes) {
  // The menu, 31 submenus, the leaf at level 32.
  ASSERT_TRUE(read(nested(31)).ok());
  EXPECT_EQ(making_.made.size(), 33U);
  // nested(32) puts the leaf at level 33, one past the limit, so the call is refused with the
  // depth text.
  EXPECT_EQ(read(nested(32)).error(), "a menu description nests deeper than 32 levels");
  EXPECT_EQ(read(nested(20000)).error(), "a menu description nests deeper than 32 levels");
  // The options themselves are not copied: copying nests as deep as they do.
  EXPECT_EQ(read(nested(200000)).error(), "a menu description nests deeper than 32 levels");

  // wide(999) makes exactly 1000 nodes, which is the limit; wide(1000) makes 1001 and is refused.
  ASSERT_TRUE(read(wide(999)).ok());
  EXPECT_EQ(making_.made.size(), 1000U);
  EXPECT_EQ(read(wide(1000)).error(), "a menu description makes more than 1000 nodes");
  EXPECT_EQ(read(wide(20000)).error(), "a menu description makes more than 1000 nodes");
}

TEST_F(MenuArgsTest, ItemsByResourceIdOnlyPositiveWholeNumbersOfThisPage) {
  // All are refused: zero, a negative number, a float even when it is whole, a string of digits,
  // and values that are not numbers.
  for (const char* rid : {"0", "-1", "1.0", "\"1\"", "true", "null", "[1]"}) {
    const auto found = menu_item_of(table_, "main", json::parse(rid));
    EXPECT_FALSE(found.ok()) << rid;
  }
  // Resource 1 resolves for its owner "main" and is refused for the "other" webview.
  EXPECT_EQ(menu_item_of(table_, "main", json(1)).value(), item_);
  EXPECT_EQ(menu_item_of(table_, "other", json(1)).error(),
            "resource 1 belongs to another webview");
}

}  // namespace
}  // namespace quorvane::host
