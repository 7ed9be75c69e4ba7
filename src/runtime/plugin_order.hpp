#pragma once
// The order in which a view gets the plugins' page scripts: the configured
// one, by plugin name, rather than the order the plugins were added in.

#include <memory>
#include <string_view>
#include <vector>

#include "runtime/plugin.hpp"

namespace quorvane::host {

// Each plugin once: those named in `order` first, in that order, then the
// others in the order given.
std::vector<const Plugin*> in_script_order(const std::vector<std::unique_ptr<Plugin>>& plugins,
                                           const std::vector<std::string_view>& order);

}  // namespace quorvane::host
