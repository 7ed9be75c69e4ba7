// The permission table against the operations the host answers: every grant
// has a handler and every handler a grant, so that no grant can stand for
// nothing and no handler can be reachable without one.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/access.hpp"
#include "bridge/gtk/facilities.hpp"
#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/opener/opener_plugin.hpp"

namespace quorvane::host {
namespace {

struct Grant {
  std::string facility;
  std::string operation;
  std::string command() const { return "plugin:" + facility + "|" + operation; }
};

void PrintTo(const Grant& grant, std::ostream* out) { *out << grant.command(); }

// The table exactly as the permission test is built from it.
const std::vector<Grant>& grants() {
  static const std::vector<Grant> rows{
#define QUORVANE_GRANT(facility, operation) {facility, operation},
#include "permissions.def"
#undef QUORVANE_GRANT
  };
  return rows;
}

const std::vector<std::string>& handled() {
  static const std::vector<std::string> names = [] {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(make_opener_plugin());
    plugins.push_back(make_dialog_plugin());
    return handled_operations(plugins);
  }();
  return names;
}

bool is_handled(const std::string& command) {
  return std::find(handled().begin(), handled().end(), command) != handled().end();
}

class EveryGrant : public testing::TestWithParam<Grant> {};

TEST_P(EveryGrant, HasAHandler) {
  const Grant& grant = GetParam();
  EXPECT_TRUE(is_handled(grant.command())) << grant.command() << " is granted and not handled";
}

INSTANTIATE_TEST_SUITE_P(Table, EveryGrant, testing::ValuesIn(grants()), [](const auto& info) {
  return info.param.facility + "_" + info.param.operation;
});

TEST(EveryHandler, IsGranted) {
  for (const std::string& command : handled()) {
    const auto refusal =
        check_permission(command, "main", "main", "quorvane://localhost/index.html");
    EXPECT_FALSE(refusal.has_value()) << command << " is handled and not granted";
  }
}

TEST(EveryHandler, IsListedOnce) {
  std::set<std::string> seen;
  for (const std::string& command : handled()) {
    EXPECT_TRUE(seen.insert(command).second) << command << " is handled twice";
  }
}

TEST(Grants, AreNinetySevenDistinctRows) {
  std::set<std::string> distinct;
  for (const Grant& grant : grants()) distinct.insert(grant.command());
  EXPECT_EQ(distinct.size(), grants().size()) << "a row is granted twice";
  EXPECT_EQ(grants().size(), 97u);
  EXPECT_EQ(granted_operation_count(), grants().size());
}

}  // namespace
}  // namespace quorvane::host
