/*
 * Exercises the menu tree model: items are built through MenuItemResource::make, menus through
 * MenuResource::make, and nodes are joined with append, prepend and insert. Each edit is either
 * done in full or refused with an error text that the tests compare word for word, and after a
 * refusal the tree must be as it was. Changes made anywhere below a top menu reach the listeners
 * subscribed to it. Activating an id walks the tree to the item and calls its sink. The last tests
 * pin the size and depth bounds, the usual predefined items and the shape of the default menu.
 */
#include "menus/menu_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorvane::host {
namespace {

using Node = std::shared_ptr<MenuItemResource>;

// Builds a node of the given kind; text defaults to "x", and an empty id lets the model make one
// up. A refused make is reported as a test failure carrying the model's error text.
Node make(MenuKind kind, std::string id, std::string text = "x") {
  MenuItemFields fields;
  fields.kind = kind;
  fields.id = std::move(id);
  fields.text = std::move(text);
  auto made = MenuItemResource::make(std::move(fields));
  EXPECT_TRUE(made.ok()) << made.error();
  return made.value();
}

// Collects the ids of the direct children only, in order, so order checks see neither deeper nodes
// nor the menu's own id.
std::vector<std::string> ids(const MenuItemResource& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->id());
  return out;
}

// Every change a listener heard, as "what:node id".
struct Heard {
  // Filled in the order the listener is called; the listener captures this, so the Heard must
  // outlive every subscription made from it.
  std::vector<std::string> changes;
  MenuListener listener() {
    return [this](const MenuChange& change) {
      // Indexed by the numeric value of change.what, so this list must stay in the order of
      // MenuChange::What's enumerators.
      static const char* names[] = {"text", "enabled", "checked", "accelerator",
                                    "icon", "items",   "gone"};
      changes.push_back(std::string(names[static_cast<int>(change.what)]) + ":" + change.node.id());
    };
  }
};

// Every accepted kind and predefined name reads back as ok; an unknown kind fails with a message
// listing the accepted kinds, and an unknown predefined name fails with a message naming it.
TEST(MenuModel, KindsAndPredefinedActionsAreReadByName) {
  for (const char* name : {"menu", "submenu", "item", "check", "icon", "separator", "predefined"}) {
    EXPECT_TRUE(menu_kind_named(name).ok()) << name;
  }
  EXPECT_EQ(menu_kind_named("radio").error(),
            "unknown menu item kind \"radio\" (expected menu, submenu, item, check, icon, "
            "separator or predefined)");
  for (const char* name : {"cut", "copy", "paste", "select_all", "undo", "redo", "close_window",
                           "minimize", "maximize", "fullscreen", "quit", "about", "separator"}) {
    EXPECT_TRUE(predefined_action_named(name).ok()) << name;
  }
  EXPECT_EQ(predefined_action_named("print").error(), "unknown predefined menu item \"print\"");
}

// Trace: append b gives [b]; prepend a gives [a, b]; insert c at 2, equal to the size, appends to
// give [a, b, c]; insert s at 1 gives [a, s, b, c]. remove_at(1) hands back s, and remove by
// reference takes c, leaving [a, b].
TEST(MenuModel, AppendPrependInsertRemoveKeepTheOrderAsked) {
  auto menu = MenuResource::make("top");
  ASSERT_TRUE(menu->append(make(MenuKind::item, "b")).ok());
  ASSERT_TRUE(menu->prepend(make(MenuKind::item, "a")).ok());
  ASSERT_TRUE(menu->insert(make(MenuKind::item, "c"), 2).ok());
  ASSERT_TRUE(menu->insert(make(MenuKind::separator, "s"), 1).ok());
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"a", "s", "b", "c"}));
  auto removed = menu->remove_at(1);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed.value()->id(), "s");
  ASSERT_TRUE(menu->remove(*menu->find("c")).ok());
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"a", "b"}));
}

// find looks through nested submenus, two levels down here, and answers null for an unknown id. An
// empty id is replaced by a generated one that differs between items and from a menu's own id.
TEST(MenuModel, FindsByIdAtAnyDepthAndMakesUpIdsNobodyGave) {
  auto menu = MenuResource::make();
  auto file = make(MenuKind::submenu, "file");
  auto recent = make(MenuKind::submenu, "recent");
  ASSERT_TRUE(recent->append(make(MenuKind::item, "last")).ok());
  ASSERT_TRUE(file->append(recent).ok());
  ASSERT_TRUE(menu->append(file).ok());
  ASSERT_NE(menu->find("last"), nullptr);
  EXPECT_EQ(menu->find("last")->id(), "last");
  EXPECT_EQ(menu->find("nowhere"), nullptr);
  auto first = make(MenuKind::item, "");
  auto second = make(MenuKind::item, "");
  EXPECT_FALSE(first->id().empty());
  EXPECT_NE(first->id(), second->id());
  EXPECT_NE(menu->id(), first->id());
}

// Each case builds top ⊃ sub ⊃ inner (ids "top", "sub", "inner") with item
// "leaf" inside inner, then tries one thing.
struct RefusalCase {
  // Becomes the test's name suffix once the naming lambda below turns each non-alphanumeric
  // character into '_'.
  const char* name;
  // Receives the freshly built top, sub and inner, so each case starts from the same tree and can
  // reach any level of it.
  std::function<Outcome<Nothing>(const Node& top, const Node& sub, const Node& inner)> attempt;
  const char* error;
};

class MenuModelRefuses : public ::testing::TestWithParam<RefusalCase> {};

// After each refused attempt, all three levels still hold exactly what the setup put there, so a
// refusal must leave no partial change behind, even when the attempt touched a node deep in the
// tree.
TEST_P(MenuModelRefuses, WithAClearErrorAndNothingChanged) {
  const auto& c = GetParam();
  Node top = MenuResource::make("top");
  Node sub = make(MenuKind::submenu, "sub");
  Node inner = make(MenuKind::submenu, "inner");
  ASSERT_TRUE(inner->append(make(MenuKind::item, "leaf")).ok());
  ASSERT_TRUE(sub->append(inner).ok());
  ASSERT_TRUE(top->append(sub).ok());
  auto result = c.attempt(top, sub, inner);
  ASSERT_FALSE(result.ok()) << c.name;
  EXPECT_EQ(result.error(), c.error) << c.name;
  EXPECT_EQ(ids(*top), std::vector<std::string>{"sub"}) << c.name;
  EXPECT_EQ(ids(*sub), std::vector<std::string>{"inner"}) << c.name;
  EXPECT_EQ(ids(*inner), std::vector<std::string>{"leaf"}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuModelRefuses,
    ::testing::Values(
        RefusalCase{"into itself",
                    [](const Node&, const Node& sub, const Node&) { return sub->append(sub); },
                    "the submenu \"sub\" cannot go inside itself"},
        RefusalCase{
            "into its own submenu",
            [](const Node&, const Node& sub, const Node& inner) { return inner->append(sub); },
            "the submenu \"sub\" holds \"inner\": putting it there would make a cycle"},
        RefusalCase{
            "a menu into a menu",
            [](const Node& top, const Node&, const Node& inner) { return inner->append(top); },
            "the menu \"top\" goes inside no other menu (make it a submenu)"},
        RefusalCase{"id twice in one menu",
                    [](const Node& top, const Node&, const Node&) {
                      // "sub" is already a child of top, so an item reusing that id is refused.
                      return top->append(make(MenuKind::item, "sub"));
                    },
                    "the id \"sub\" is already used in this menu"},
        RefusalCase{"id twice, deep below",
                    [](const Node&, const Node& sub, const Node&) {
                      // "leaf" lives in inner, below sub: the id check covers the whole tree, not
                      // only the direct children, and a different kind does not make the same id
                      // acceptable.
                      return sub->append(make(MenuKind::check, "leaf"));
                    },
                    "the id \"leaf\" is already used in this menu"},
        RefusalCase{"the same item twice",
                    [](const Node&, const Node&, const Node& inner) {
                      // The very node already in inner comes back as a duplicate id, not as some
                      // other kind of error.
                      return inner->append(inner->items()[0]);
                    },
                    "the id \"leaf\" is already used in this menu"},
        RefusalCase{"a subtree whose ids clash",
                    [](const Node& top, const Node&, const Node&) {
                      // The new subtree is checked as a whole: its "leaf" clashes with the one
                      // under inner, although "other" itself is new.
                      auto other = make(MenuKind::submenu, "other");
                      (void)other->append(make(MenuKind::item, "leaf"));
                      return top->append(other);
                    },
                    "the id \"leaf\" is already used in this menu"},
        RefusalCase{"position past the end",
                    [](const Node& top, const Node&, const Node&) {
                      // top holds one item, so 1 is the largest accepted position and 2 is past
                      // the end.
                      return top->insert(make(MenuKind::item, "n"), 2);
                    },
                    "position 2 is past the end of \"top\" (1 items)"},
        RefusalCase{"remove at past the end",
                    [](const Node& top, const Node&, const Node&) -> Outcome<Nothing> {
                      // remove_at yields the removed node, so its outcome is reduced to Nothing or
                      // the same error to fit the case's signature.
                      auto removed = top->remove_at(1);
                      if (removed.ok()) return Nothing{};
                      return Failure{removed.error()};
                    },
                    "position 1 is past the end of \"top\" (1 items)"},
        RefusalCase{
            "remove what is not there",
            [](const Node& top, const Node&, const Node& inner) { return top->remove(*inner); },
            "menu item \"inner\" is not in \"top\""},
        RefusalCase{"items into an item",
                    [](const Node&, const Node&, const Node& inner) {
                      // A plain item takes no children, whatever is appended to it.
                      return inner->items()[0]->append(make(MenuKind::item, "n"));
                    },
                    "\"leaf\" is a menu item, not a menu or submenu"},
        RefusalCase{"an accelerator that does not parse",
                    [](const Node&, const Node&, const Node& inner) {
                      return inner->items()[0]->set_accelerator("Ctrl+Nope");
                    },
                    "invalid accelerator \"Ctrl+Nope\": \"Nope\" is not a key"},
        RefusalCase{"a check mark on a plain item",
                    [](const Node&, const Node&, const Node& inner) {
                      return inner->items()[0]->set_checked(true);
                    },
                    "menu item \"leaf\" is not a check item"},
        RefusalCase{"an icon on a plain item",
                    [](const Node&, const Node&, const Node& inner) {
                      // Even with a null icon the error is about the kind, because leaf is a plain
                      // item.
                      return inner->items()[0]->set_icon(nullptr);
                    },
                    "menu item \"leaf\" is not an icon item"},
        RefusalCase{"text on a menu",
                    [](const Node& top, const Node&, const Node&) { return top->set_text("T"); },
                    "a menu has no text"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "into itself" becomes
      // "into_itself".
      std::string name = info.param.name;
      for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// edit sits in both bar and context, so an id appended to edit is checked against every tree that
// holds it: "only-here" already exists in context and is refused, while "copy" is then found
// through both tops.
TEST(MenuModel, AMenuMaySitInTwoMenusButItsIdsStayUniqueInBoth) {
  auto bar = MenuResource::make("bar");
  auto context = MenuResource::make("context");
  auto edit = make(MenuKind::submenu, "edit");
  ASSERT_TRUE(bar->append(edit).ok());
  ASSERT_TRUE(context->append(edit).ok());
  ASSERT_TRUE(context->append(make(MenuKind::item, "only-here")).ok());
  // "only-here" is in the context menu, which holds edit: not inside edit.
  EXPECT_EQ(edit->append(make(MenuKind::item, "only-here")).error(),
            "the id \"only-here\" is already used in this menu");
  EXPECT_TRUE(edit->append(make(MenuKind::item, "copy")).ok());
  EXPECT_NE(bar->find("copy"), nullptr);
  EXPECT_NE(context->find("copy"), nullptr);
}

// A page builds a tree call by call, each appending what it made before: the
// bounds hold for the tree, however many calls made it.
TEST(MenuModel, OneTreeNestsAtMost64LevelsAndHoldsAtMost10000Nodes) {
  // top is level 0, and s1 through s64 fill levels 1 to 64 with each append accepted; anything put
  // inside s64 would be at level 65.
  auto top = MenuResource::make("top");
  Node deepest = top;
  for (int level = 1; level <= 64; ++level) {
    auto sub = make(MenuKind::submenu, "s" + std::to_string(level));
    ASSERT_TRUE(deepest->append(sub).ok()) << level;
    deepest = sub;
  }
  EXPECT_EQ(deepest->append(make(MenuKind::item, "too-deep")).error(),
            "putting \"too-deep\" in \"s64\" would nest a menu deeper than 64 levels");
  EXPECT_TRUE(deepest->items().empty());

  // From the other end: a chain made apart, then put under the top.
  auto chain = make(MenuKind::submenu, "c1");
  // c1 to c64 form a 64-level chain apart from any tree. Under a fresh menu it fits exactly; under
  // s1 it would reach level 65.
  Node end = chain;
  for (int level = 2; level <= 64; ++level) {
    auto sub = make(MenuKind::submenu, "c" + std::to_string(level));
    ASSERT_TRUE(end->append(sub).ok()) << level;
    end = sub;
  }
  auto shallow = MenuResource::make("shallow");
  EXPECT_TRUE(shallow->append(chain).ok());
  // Under "s1", one level below "top", the same chain would reach level 65.
  EXPECT_EQ(top->items()[0]->append(chain).error(),
            "putting \"c1\" in \"s1\" would nest a menu deeper than 64 levels");

  // Ten groups of a submenu and its items: 1 + 9 × 1,000 + 999 = 10,000 nodes.
  auto group = [](int number, int items) {
    // Builds submenu g<number> holding items with ids such as "g3.0", so no two ids clash across
    // groups.
    auto sub = make(MenuKind::submenu, "g" + std::to_string(number));
    for (int i = 0; i < items; ++i) {
      EXPECT_TRUE(sub->append(make(MenuKind::item, sub->id() + "." + std::to_string(i))).ok());
    }
    return sub;
  };
  auto wide = MenuResource::make("wide");
  // Nine groups of 1 + 999 nodes, plus wide itself, make 9,001 nodes; group 9 adds 1 + 998,
  // reaching exactly 10,000.
  for (int number = 0; number < 9; ++number) ASSERT_TRUE(wide->append(group(number, 999)).ok());
  auto last = group(9, 998);
  ASSERT_TRUE(wide->append(last).ok());
  EXPECT_EQ(wide->append(make(MenuKind::item, "one-more")).error(),
            "putting \"one-more\" in \"wide\" would make a menu of more than 10000 nodes");
  // A submenu that sits in the full menu cannot grow it either.
  EXPECT_EQ(last->append(make(MenuKind::item, "inside")).error(),
            "putting \"inside\" in \"g9\" would make a menu of more than 10000 nodes");
  // Both refusals left the counts untouched: 998 items in g9 and ten groups in wide.
  EXPECT_EQ(last->items().size(), 998U);
  EXPECT_EQ(wide->items().size(), 10U);
}

// One MenuItemFields is reused with only kind and predefined changed, so the same text and
// accelerator are offered to every kind. Separators keep neither, a submenu keeps the text only,
// and a plain item keeps both.
TEST(MenuModel, WhatAKindHasNotIsLeftOutWhenItIsMade) {
  MenuItemFields fields;
  fields.text = "Text";
  fields.accelerator = "Ctrl+K";
  fields.kind = MenuKind::separator;
  auto separator = MenuItemResource::make(fields).value();
  EXPECT_EQ(separator->text(), "");
  EXPECT_FALSE(separator->accelerator().has_value());
  EXPECT_EQ(separator->accelerator_text(), "");

  // Like a plain separator, a predefined separator ends up with empty text and empty accelerator
  // text.
  fields.kind = MenuKind::predefined;
  fields.predefined = PredefinedAction::separator;
  auto predefined = MenuItemResource::make(fields).value();
  EXPECT_EQ(predefined->text(), "");
  EXPECT_EQ(predefined->accelerator_text(), "");

  fields.kind = MenuKind::submenu;
  auto submenu = MenuItemResource::make(fields).value();
  EXPECT_EQ(submenu->text(), "Text");
  EXPECT_FALSE(submenu->accelerator().has_value());
  EXPECT_EQ(submenu->accelerator_text(), "");

  fields.kind = MenuKind::item;
  auto item = MenuItemResource::make(fields).value();
  EXPECT_EQ(item->text(), "Text");
  EXPECT_EQ(item->accelerator_text(), "Ctrl+K");
}

// Listeners on top hear changes from nodes at any depth under it, including check, which joins
// only after the subscriptions are made.
TEST(MenuModel, ChangesAnywhereBelowReachTheTopsListenersAfterTheyAreMade) {
  auto top = MenuResource::make("top");
  auto sub = make(MenuKind::submenu, "sub");
  auto check = make(MenuKind::check, "check");
  ASSERT_TRUE(top->append(sub).ok());
  Heard heard;
  std::string text_seen;
  auto subscription = top->subscribe(heard.listener());
  // A listener that reads the node during notification already sees the new text.
  auto reader = top->subscribe([&](const MenuChange& change) {
    if (change.what == MenuChange::What::text) text_seen = change.node.text();
  });
  ASSERT_TRUE(sub->append(check).ok());
  ASSERT_TRUE(check->set_text("Wrap lines").ok());
  ASSERT_TRUE(check->set_enabled(false).ok());
  ASSERT_TRUE(check->set_enabled(false).ok());  // no change, no report
  ASSERT_TRUE(check->set_checked(true).ok());
  ASSERT_TRUE(check->set_accelerator("CmdOrCtrl+L").ok());
  EXPECT_EQ(text_seen, "Wrap lines");
  EXPECT_EQ(heard.changes, (std::vector<std::string>{"items:sub", "text:check", "enabled:check",
                                                     "checked:check", "accelerator:check"}));
  // Taken out, it reports to the top no more.
  ASSERT_TRUE(sub->remove(*check).ok());
  ASSERT_TRUE(check->set_text("gone").ok());
  // After the reset, sub's new text reaches nobody, so the last change heard is still the removal
  // of check.
  subscription.reset();
  ASSERT_TRUE(sub->set_text("not heard").ok());
  EXPECT_EQ(heard.changes.back(), "items:sub");
}

// Destroying top at the end of the block tells its listeners "gone:top"; the subscription handle
// outlives the node and is reset only afterwards.
TEST(MenuModel, ListenersHearTheirNodeGoAndASubscriptionMayOutliveIt) {
  Heard heard;
  MenuSubscription subscription;
  {
    auto top = MenuResource::make("top");
    subscription = top->subscribe(heard.listener());
  }
  EXPECT_EQ(heard.changes, std::vector<std::string>{"gone:top"});
  subscription.reset();  // the node is gone: nothing to do, nothing breaks
}

// Trace: wrap toggles on and then off, and its sink sees each new state; plain is no check item,
// so it reads as off. An unknown id answers false; a disabled item and a submenu answer true
// without calling any sink.
TEST(MenuModel, ActivationTogglesACheckItemBeforeItsSinkHearsIt) {
  auto top = MenuResource::make("top");
  auto sub = make(MenuKind::submenu, "sub");
  auto check = make(MenuKind::check, "wrap");
  auto plain = make(MenuKind::item, "plain");
  ASSERT_TRUE(sub->append(check).ok());
  ASSERT_TRUE(top->append(sub).ok());
  ASSERT_TRUE(top->append(plain).ok());
  std::vector<std::string> heard;
  auto sink = [&](MenuItemResource& item) {
    heard.push_back(item.id() + (item.checked() ? "=on" : "=off"));
  };
  check->set_activation_sink(sink);
  plain->set_activation_sink(sink);
  EXPECT_TRUE(top->activate("wrap"));
  EXPECT_TRUE(top->activate("wrap"));
  EXPECT_TRUE(top->activate("plain"));
  EXPECT_FALSE(top->activate("nothing"));
  ASSERT_TRUE(plain->set_enabled(false).ok());
  EXPECT_TRUE(top->activate("plain"));  // found, but a disabled item does nothing
  EXPECT_TRUE(top->activate("sub"));    // a submenu only opens
  EXPECT_EQ(heard, (std::vector<std::string>{"wrap=on", "wrap=off", "plain=off"}));
}

// The test drops its own handle, so top holds the only one shown; the sink removes the item from
// top while that same item is being activated, and the menu ends up empty.
TEST(MenuModel, ASinkMayCloseItsOwnItem) {
  auto top = MenuResource::make("top");
  auto item = make(MenuKind::item, "bye");
  ASSERT_TRUE(top->append(item).ok());
  item->set_activation_sink([&](MenuItemResource& self) { (void)top->remove(self); });
  item.reset();
  EXPECT_TRUE(top->activate("bye"));
  EXPECT_TRUE(top->items().empty());
}

// select_all brings its own text and an accelerator whose GTK name is "<Control>a". A predefined
// kind with no action is refused, and an accelerator made only of modifiers fails to parse.
TEST(MenuModel, PredefinedItemsTakeTheirUsualTextAndAccelerator) {
  MenuItemFields fields;
  fields.kind = MenuKind::predefined;
  fields.predefined = PredefinedAction::select_all;
  auto item = MenuItemResource::make(fields).value();
  EXPECT_EQ(item->text(), "Select All");
  ASSERT_TRUE(item->accelerator().has_value());
  EXPECT_EQ(gtk_accelerator_name(*item->accelerator()), "<Control>a");
  fields.predefined = PredefinedAction::separator;
  EXPECT_TRUE(MenuItemResource::make(fields).value()->is_separator());
  fields.predefined = PredefinedAction::none;
  EXPECT_FALSE(MenuItemResource::make(fields).ok());
  fields.kind = MenuKind::item;
  fields.accelerator = "Ctrl+Ctrl";
  EXPECT_EQ(MenuItemResource::make(fields).error(),
            "invalid accelerator \"Ctrl+Ctrl\": no key, only modifiers");
}

// The callback counts every node that default_menu makes; shape lists each submenu's text followed
// by its items, with separators drawn as "|".
TEST(MenuModel, TheDefaultMenuIsWhatALinuxProgramShows) {
  int made = 0;
  auto menu = default_menu("Quorvane Organizer", [&](const Node&) { ++made; });
  std::vector<std::string> shape;
  for (const auto& sub : menu->items()) {
    std::string line = sub->text() + ":";
    for (const auto& item : sub->items()) line += " " + (item->is_separator() ? "|" : item->text());
    shape.push_back(line);
  }
  EXPECT_EQ(shape, (std::vector<std::string>{
                       "Quorvane Organizer: About | Quit",
                       "Edit: Undo Redo | Cut Copy Paste Select All",
                       "Window: Minimize Maximize | Close Window",
                   }));
  // 1 menu and 3 submenus, then 3, 7 and 4 items (separators included) in the three submenus: 18
  // nodes.
  EXPECT_EQ(made, 1 + 3 + 3 + 7 + 4);
}

}  // namespace
}  // namespace quorvane::host
