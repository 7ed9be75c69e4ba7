#include "window/gtk/renderer_guard.hpp"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "window/renderer_policy.hpp"

namespace quorvane::host {

void apply_renderer_workarounds() {
  const std::vector<std::filesystem::path> markers(kNvidiaDriverMarkers.begin(),
                                                   kNvidiaDriverMarkers.end());
  const bool user_chose = getenv(kDisableDmabufVariable) != nullptr;
  if (const auto setting = renderer_override(markers, user_chose)) {
    // Before gtk_init no other thread exists yet, so setenv is safe here; the
    // web process inherits the variable.
    setenv(setting->name, setting->value, /*overwrite=*/0);
  }
}

}  // namespace quorvane::host
