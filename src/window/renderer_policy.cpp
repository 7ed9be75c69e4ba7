#include "window/renderer_policy.hpp"

#include <system_error>

namespace quorvane::host {

bool nvidia_driver_loaded(std::span<const std::filesystem::path> markers) {
  for (const auto& marker : markers) {
    // An unreadable path counts as absent: the guard only ever turns a
    // renderer off on positive evidence.
    std::error_code ignored;
    if (std::filesystem::exists(marker, ignored)) return true;
  }
  return false;
}

std::optional<EnvironmentSetting> renderer_override(
    std::span<const std::filesystem::path> driver_markers, bool dmabuf_choice_present) {
  if (dmabuf_choice_present || !nvidia_driver_loaded(driver_markers)) return std::nullopt;
  return EnvironmentSetting{kDisableDmabufVariable, "1"};
}

}  // namespace quorvane::host
