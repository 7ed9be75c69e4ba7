/*
 * Tests how a menu tree becomes dbusmenu data: each item's property map, the layout tree with its
 * numeric ids, and shortcuts built from accelerators. DbusMenuIds is made from the top menu and
 * passed to every dbusmenu_layout and dbusmenu_item call, and maps ids to nodes and back. Property
 * maps only hold the keys an item's kind needs, and ids stay tied to their nodes across layouts.
 * make and item build nodes through MenuItemResource::make and flag any error it returns.
 */
#include "tray/tray_menu_layout.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

using Node = std::shared_ptr<MenuItemResource>;
using Properties = std::map<std::string, DbusMenuValue>;

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
Node make(MenuItemFields fields) {
  auto made = MenuItemResource::make(std::move(fields));
  EXPECT_TRUE(made.ok()) << made.error();
  return made.value();
}

// text defaults to "x" for tests that only care about structure.
Node item(MenuKind kind, std::string id, std::string text = "x") {
  MenuItemFields fields;
  fields.kind = kind;
  fields.id = std::move(id);
  fields.text = std::move(text);
  return make(std::move(fields));
}

struct PropertyCase {
  const char* name;
  MenuItemFields fields;
  Properties expected;
};

class DbusMenuProperties : public testing::TestWithParam<PropertyCase> {};

TEST_P(DbusMenuProperties, NameWhatTheHostShows) {
  auto menu = MenuResource::make("top");
  auto node = make(GetParam().fields);
  // The node is appended before DbusMenuIds is built from the menu.
  ASSERT_TRUE(menu->append(node).ok());
  DbusMenuIds ids(menu);
  EXPECT_EQ(dbusmenu_item(*node, ids).properties, GetParam().expected);
}

// Defaults give an enabled, unchecked item with no accelerator and no predefined action, so each
// case sets only what it tests.
MenuItemFields fields(MenuKind kind, std::string text, bool enabled = true, bool checked = false,
                      std::string accelerator = "",
                      PredefinedAction predefined = PredefinedAction::none) {
  MenuItemFields s;
  s.kind = kind;
  s.text = std::move(text);
  s.enabled = enabled;
  s.checked = checked;
  s.accelerator = std::move(accelerator);
  s.predefined = predefined;
  return s;
}

// Separators carry only "type", and a separator as predefined action looks the same. Check items
// add toggle-type and a toggle-state of 1 or 0, and submenus add children-display. "CmdOrCtrl"
// becomes "Control" and the key "S" becomes "s". A predefined quit shows its predefined_text and,
// with no accelerator given, a Control+q shortcut.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DbusMenuProperties,
    testing::Values(
        PropertyCase{"plain",
                     fields(MenuKind::item, "Ouvrir"),
                     {{"label", std::string("Ouvrir")}, {"enabled", true}}},
        PropertyCase{"disabled",
                     fields(MenuKind::item, "Coller", false),
                     {{"label", std::string("Coller")}, {"enabled", false}}},
        PropertyCase{"check_on",
                     fields(MenuKind::check, "Muet", true, true),
                     {{"label", std::string("Muet")},
                      {"enabled", true},
                      {"toggle-type", std::string("checkmark")},
                      {"toggle-state", 1}}},
        PropertyCase{"check_off",
                     fields(MenuKind::check, "Muet", true, false),
                     {{"label", std::string("Muet")},
                      {"enabled", true},
                      {"toggle-type", std::string("checkmark")},
                      {"toggle-state", 0}}},
        PropertyCase{"shortcut",
                     fields(MenuKind::item, "Enregistrer", true, false, "CmdOrCtrl+Shift+S"),
                     {{"label", std::string("Enregistrer")},
                      {"enabled", true},
                      {"shortcut", DbusMenuShortcut{{"Control", "Shift", "s"}}}}},
        PropertyCase{
            "separator", fields(MenuKind::separator, ""), {{"type", std::string("separator")}}},
        PropertyCase{"submenu",
                     fields(MenuKind::submenu, "Fichier"),
                     {{"label", std::string("Fichier")},
                      {"enabled", true},
                      {"children-display", std::string("submenu")}}},
        // A predefined item without a text of its own shows its usual one.
        PropertyCase{"predefined_quit",
                     fields(MenuKind::predefined, "", true, false, "", PredefinedAction::quit),
                     {{"label", std::string(predefined_text(PredefinedAction::quit))},
                      {"enabled", true},
                      {"shortcut", DbusMenuShortcut{{"Control", "q"}}}}},
        PropertyCase{"predefined_separator",
                     fields(MenuKind::predefined, "", true, false, "", PredefinedAction::separator),
                     {{"type", std::string("separator")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Depth first from the top at 0: file 1, open 2 inside it, then quit 3 after file's subtree.
TEST(DbusMenuLayout, NumbersTheTreeDepthFirstWithTheTopAsZero) {
  auto menu = MenuResource::make("top");
  auto file = item(MenuKind::submenu, "file", "Fichier");
  auto open = item(MenuKind::item, "open", "Ouvrir");
  ASSERT_TRUE(file->append(open).ok());
  ASSERT_TRUE(menu->append(file).ok());
  ASSERT_TRUE(menu->append(item(MenuKind::item, "quit", "Quitter")).ok());
  DbusMenuIds ids(menu);

  const DbusMenuItem layout = dbusmenu_layout(*menu, ids);
  EXPECT_EQ(layout.id, 0);
  // The top carries only children-display, not a label or enabled.
  EXPECT_EQ(layout.properties, (Properties{{"children-display", std::string("submenu")}}));
  ASSERT_EQ(layout.children.size(), 2u);
  EXPECT_EQ(layout.children[0].id, 1);
  ASSERT_EQ(layout.children[0].children.size(), 1u);
  EXPECT_EQ(layout.children[0].children[0].id, 2);
  EXPECT_EQ(layout.children[1].id, 3);
  // node maps an id back to the same shared pointer that was appended.
  EXPECT_EQ(ids.node(2), open);
  EXPECT_EQ(ids.node(0), menu);

  // Depth 1: the top's items, without theirs.
  const DbusMenuItem shallow = dbusmenu_layout(*menu, ids, 1);
  // With depth 1 the top's items are listed but left without children.
  ASSERT_EQ(shallow.children.size(), 2u);
  EXPECT_TRUE(shallow.children[0].children.empty());
  // From a submenu down.
  const DbusMenuItem below = dbusmenu_layout(*file, ids);
  EXPECT_EQ(below.id, 1);
  ASSERT_EQ(below.children.size(), 1u);
  EXPECT_EQ(below.children[0].id, 2);
}

TEST(DbusMenuLayout, NumbersStayWithTheirNodesAndAreNeverGivenAgain) {
  auto menu = MenuResource::make("top");
  auto first = item(MenuKind::item, "a");
  auto second = item(MenuKind::item, "b");
  ASSERT_TRUE(menu->append(first).ok());
  ASSERT_TRUE(menu->append(second).ok());
  DbusMenuIds ids(menu);
  dbusmenu_layout(*menu, ids);
  const int second_id = ids.id_of(*second);

  // The first goes, one comes in front: the second keeps its number, and
  // neither the newcomer nor anything else takes the first's.
  const int first_id = ids.id_of(*first);
  ASSERT_TRUE(menu->remove(*first).ok());
  // Drops the test's own reference, after the menu has let go of it, so that node(first_id) can be
  // checked to give nullptr.
  first.reset();
  EXPECT_EQ(ids.node(first_id), nullptr);
  ASSERT_TRUE(menu->prepend(item(MenuKind::item, "c")).ok());
  const DbusMenuItem layout = dbusmenu_layout(*menu, ids);
  ASSERT_EQ(layout.children.size(), 2u);
  // The new item in front takes neither the removed item's id nor the kept one's.
  EXPECT_NE(layout.children[0].id, first_id);
  EXPECT_NE(layout.children[0].id, second_id);
  EXPECT_EQ(layout.children[1].id, second_id);
  // An id never given also maps to nullptr.
  EXPECT_EQ(ids.node(99), nullptr);
}

// Modifiers come in a fixed order, not the text's, with Shift before Super. Enter becomes
// "Return", a letter key is lowercased, and F keys stay as written.
TEST(DbusMenuLayout, ShortcutsListModifiersInTheProtocolsWordsThenTheKey) {
  const struct {
    const char* text;
    DbusMenuShortcut expected;
  } cases[] = {
      {"Ctrl+S", {{"Control", "s"}}},
      {"Alt+F4", {{"Alt", "F4"}}},
      {"Super+Shift+Enter", {{"Shift", "Super", "Return"}}},
      {"F5", {{"F5"}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(dbusmenu_shortcut(parsed.value()), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quorvane::host
