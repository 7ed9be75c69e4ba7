/*
 * Defines the dialog plugin, named "dialog". It gives pages the embedded dialog script, and its
 * handle returns false for every operation.
 */
#include "host/plugins/dialog_plugin.hpp"

#include <string_view>

namespace quorvane::embedded {
extern const std::string_view dialog_js;
}

namespace quorvane::host {
namespace {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view page_script() const override { return embedded::dialog_js; }
  bool handle(std::string_view, Invocation&, AppHandle&) override { return false; }
};

}  // namespace

// Each call makes a new instance, owned by the caller.
std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace quorvane::host
