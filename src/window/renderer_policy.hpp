#pragma once
// Which engine renderer settings this machine needs, decided without GTK so it
// can be tested against a fake /proc and /sys.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace quorvane::host {

// WebKit's DMA-BUF renderer shows an empty window with NVIDIA's proprietary
// driver; this variable makes WebKit fall back to its shared-memory path.
inline constexpr const char* kDisableDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Paths that exist while NVIDIA's proprietary kernel driver is loaded: the
// driver's own /proc entry, and its module in sysfs.
inline constexpr std::array<const char*, 2> kNvidiaDriverMarkers = {"/proc/driver/nvidia/version",
                                                                    "/sys/module/nvidia"};

struct EnvironmentSetting {
  const char* name;
  const char* value;
  // By text: the same literal may live at two addresses.
  bool operator==(const EnvironmentSetting& other) const {
    return std::string_view(name) == other.name && std::string_view(value) == other.value;
  }
};

// True when any of `markers` exists (file or folder).
bool nvidia_driver_loaded(std::span<const std::filesystem::path> markers);

// The variable to set before GTK and WebKit start, if any. A choice the user
// made already (the variable present in the environment, whatever its value)
// is kept.
std::optional<EnvironmentSetting> renderer_override(
    std::span<const std::filesystem::path> driver_markers, bool dmabuf_choice_present);

}  // namespace quorvane::host
