/*
 * Checks in_script_order, which lists the plugins named in the configuration first, in that order,
 * and the rest after them in the order they were added. NamedPlugin is a minimal Plugin that only
 * reports a name, and names turns the returned pointers back into strings for comparison.
 */
#include "runtime/plugin_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::host {
namespace {

// Stub with an empty script and no operations; handle declines every call.
class NamedPlugin : public Plugin {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::string_view page_script() const override { return ""; }
  std::vector<std::string_view> operations() const override { return {}; }
  bool handle(std::string_view, Invocation&, AppHandle&) override { return false; }

 private:
  std::string name_;
};

std::vector<std::string> names(const std::vector<const Plugin*>& plugins) {
  std::vector<std::string> out;
  out.reserve(plugins.size());
  for (const auto* plugin : plugins) out.emplace_back(plugin->name());
  return out;
}

TEST(PluginScriptOrder, TheConfiguredOrderComesFirstThenTheRestAsAdded) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (const char* name : {"opener", "extra", "dialog"}) {
    plugins.push_back(std::make_unique<NamedPlugin>(name));
  }
  using Names = std::vector<std::string>;
  // With "dialog" and "opener" configured, "extra" comes last as the only plugin not named.
  EXPECT_EQ(names(in_script_order(plugins, {"dialog", "opener"})),
            (Names{"dialog", "opener", "extra"}));
  EXPECT_EQ(names(in_script_order(plugins, {})), (Names{"opener", "extra", "dialog"}));
  // A name twice or a name no plugin has changes nothing else.
  EXPECT_EQ(names(in_script_order(plugins, {"dialog", "missing", "dialog"})),
            (Names{"dialog", "opener", "extra"}));
}

}  // namespace
}  // namespace quorvane::host
