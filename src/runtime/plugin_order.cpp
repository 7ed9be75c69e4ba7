/*
 * Orders plugins for their page scripts: those named in `order` first, in that order, then the
 * rest as added, each plugin once. For order {b, a} and plugins a, b, c, the result is b, a, c.
 */
#include "runtime/plugin_order.hpp"

#include <algorithm>

namespace quorvane::host {

std::vector<const Plugin*> in_script_order(const std::vector<std::unique_ptr<Plugin>>& plugins,
                                           const std::vector<std::string_view>& order) {
  std::vector<const Plugin*> ordered;
  auto add = [&](const Plugin* plugin) {
    if (std::find(ordered.begin(), ordered.end(), plugin) == ordered.end()) {
      ordered.push_back(plugin);
    }
  };
  for (const auto name : order) {
    for (const auto& plugin : plugins) {
      if (plugin->name() == name) add(plugin.get());
    }
  }
  for (const auto& plugin : plugins) add(plugin.get());
  return ordered;
}

}  // namespace quorvane::host
