/*
 * Defines the opener plugin, named "opener". It gives pages the embedded opener script, and its
 * handle returns false for every operation.
 */
#include "host/plugins/opener_plugin.hpp"

#include <string_view>

namespace quorvane::embedded {
extern const std::string_view opener_js;
}

namespace quorvane::host {
namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string_view page_script() const override { return embedded::opener_js; }
  bool handle(std::string_view, Invocation&, AppHandle&) override { return false; }
};

}  // namespace

// Each call makes a new instance, owned by the caller.
std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace quorvane::host
