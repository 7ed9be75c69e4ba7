/*
 * Tests ResourceTable, which hands out numeric ids for shared resources owned by a webview's page.
 * Lookups and closes check the asking webview, closed and unknown ids give different error texts,
 * ids are not reused, and dropping a page destroys only that page's resources. owner() is taken
 * before add(), so work that began before its page was dropped is refused when it finishes.
 * Counted keeps a shared count of live instances, so each test sees exactly when the table lets a
 * resource go.
 */
#include "runtime/resource_table.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

// Counts live instances, so a test can see exactly when the table lets go.
struct Counted : Resource {
  // live goes up on construction and down on destruction, so it reads 0 exactly when every
  // instance made in the test is gone.
  explicit Counted(int* live, std::string_view kind = "image") : live(live), name(kind) { ++*live; }
  ~Counted() override { --*live; }
  std::string_view kind() const override { return name; }
  int* live;
  std::string_view name;
};
struct Menu : Counted {
  using Counted::Counted;
};

TEST(ResourceTable, AnIdWorksOnlyForItsOwnWebviewUntilClosed) {
  ResourceTable table;
  int live = 0;
  auto id = table.add(table.owner("main"), std::make_shared<Counted>(&live));
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(table.find("main", id.value()).ok());
  // A webview other than the owner gets a refusal that names only the id, never the resource
  // itself.
  EXPECT_EQ(table.find("other", id.value()).error(),
            "resource " + std::to_string(id.value()) + " belongs to another webview");
  // The resource was handed over as a temporary, so closing it drops the table's only reference
  // and live falls to 0 here.
  EXPECT_TRUE(table.close("main", id.value()).ok());
  EXPECT_EQ(live, 0);
  EXPECT_EQ(table.find("main", id.value()).error(),
            "resource " + std::to_string(id.value()) + " has been closed");
  EXPECT_EQ(table.close("main", id.value()).error(),
            "resource " + std::to_string(id.value()) + " has been closed");
}

// Id 0 is refused like any other number never given out, so find treats 0 the same as any other
// unknown id.
TEST(ResourceTable, IdsNeverGivenAreRefusedByNumber) {
  ResourceTable table;
  EXPECT_EQ(table.find("main", 0).error(), "resource 0 does not exist");
  EXPECT_EQ(table.find("main", 42).error(), "resource 42 does not exist");
}

TEST(ResourceTable, IdsAreNotReused) {
  ResourceTable table;
  int live = 0;
  auto first = table.add(table.owner("main"), std::make_shared<Counted>(&live));
  ASSERT_TRUE(table.close("main", first.value()).ok());
  auto second = table.add(table.owner("main"), std::make_shared<Counted>(&live));
  EXPECT_NE(first.value(), second.value());
}

TEST(ResourceTable, APageGoingDropsEverythingItMadeAndNothingElse) {
  ResourceTable table;
  int live = 0;
  for (int i = 0; i < 3; ++i) table.add(table.owner("main"), std::make_shared<Counted>(&live));
  auto kept = table.add(table.owner("popup"), std::make_shared<Counted>(&live));
  table.drop_page("main");
  EXPECT_EQ(live, 1);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.find("popup", kept.value()).ok());
}

// owner("main") is taken before the page is dropped. An add with that stale owner fails and the
// resource is destroyed, while an add with a fresh owner for the same page succeeds.
TEST(ResourceTable, WorkFinishedAfterItsPageWentAddsNothing) {
  ResourceTable table;
  int live = 0;
  const auto before = table.owner("main");
  table.drop_page("main");  // a reload while a decode ran
  auto late = table.add(before, std::make_shared<Counted>(&live));
  EXPECT_FALSE(late.ok());
  EXPECT_EQ(live, 0);
  EXPECT_TRUE(table.add(table.owner("main"), std::make_shared<Counted>(&live)).ok());
}

TEST(ResourceTable, AResourceOfAnotherKindIsRefusedByName) {
  ResourceTable table;
  int live = 0;
  auto id = table.add(table.owner("main"), std::make_shared<Menu>(&live, "menu"));
  // get<T> compares the stored kind with the kind name the caller expects. On a mismatch the error
  // names both, as in "is a menu, not an image".
  EXPECT_TRUE((table.get<Menu>("main", id.value(), "menu").ok()));
  struct Image : Resource {
    std::string_view kind() const override { return "image"; }
  };
  EXPECT_EQ((table.get<Image>("main", id.value(), "image").error()),
            "resource " + std::to_string(id.value()) + " is a menu, not an image");
}

// Parent's destructor calls close on the same table while drop_page is running, so dropping must
// cope with that reentry. Both resources end up gone and size is 0.
TEST(ResourceTable, AResourceMayCloseOthersWhenItGoes) {
  // A menu that drops its items while the table drops the page.
  struct Parent : Resource {
    Parent(ResourceTable* table, ResourceId child) : table(table), child(child) {}
    ~Parent() override { (void)table->close("main", child); }
    std::string_view kind() const override { return "menu"; }
    ResourceTable* table;
    ResourceId child;
  };
  ResourceTable table;
  int live = 0;
  auto child = table.add(table.owner("main"), std::make_shared<Counted>(&live));
  auto parent = table.add(table.owner("main"), std::make_shared<Parent>(&table, child.value()));
  ASSERT_TRUE(parent.ok());
  table.drop_page("main");
  EXPECT_EQ(live, 0);
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace quorvane::host
