// The window state file: the input up to its first NUL byte as the file,
// then what was read fitted to monitors made from the bytes after it.
//
// Invariants:
// - a file that is read is written out and read back as the same state, and
//   writing that again gives the same text; a refusal says why;
// - a fitted state is never below the minimum size; on a monitor at least as
//   large as the minimum it is never larger than that monitor, and a kept
//   position puts the window inside it; a position is kept only on a monitor
//   that holds the saved one.

#include "window/window_state.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"

namespace {

using quorvane::fuzz::check;
using quorvane::host::WindowBox;
using quorvane::host::WindowSize;
using quorvane::host::WindowState;

constexpr WindowSize kDefaults{1280, 800};
constexpr WindowSize kMinimum{800, 600};

// Up to four monitors, four bytes each: where, and how large.
std::vector<WindowBox> monitors_from(std::string_view bytes) {
  std::vector<WindowBox> monitors;
  for (size_t i = 0; i + 4 <= bytes.size() && monitors.size() < 4; i += 4) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[i + k]); };
    monitors.push_back(
        {(byte(0) - 128) * 40, (byte(1) - 128) * 40, 1 + byte(2) * 16, 1 + byte(3) * 12});
  }
  return monitors;
}

bool holds(const WindowBox& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

void check_fit(const WindowState& saved, const std::vector<WindowBox>& monitors, size_t primary,
               std::string_view detail) {
  const WindowState fitted =
      quorvane::host::fit_window_state(saved, kDefaults, kMinimum, monitors, primary);
  check(fitted.width >= kMinimum.width && fitted.height >= kMinimum.height,
        "never below the minimum", detail);
  check(fitted.maximized == saved.maximized, "maximized as it was", detail);
  if (!fitted.position) return;
  check(saved.position.has_value(), "no position made up", detail);
  const WindowBox* monitor = nullptr;
  for (const auto& area : monitors) {
    if (holds(area, saved.position->x, saved.position->y)) {
      monitor = &area;
      break;
    }
  }
  check(monitor != nullptr, "a position kept only on a monitor that holds it", detail);
  if (monitor->width >= kMinimum.width && monitor->height >= kMinimum.height) {
    check(fitted.width <= monitor->width && fitted.height <= monitor->height,
          "no larger than its monitor", detail);
    check(fitted.position->x >= monitor->x && fitted.position->y >= monitor->y &&
              fitted.position->x + fitted.width <= monitor->x + monitor->width &&
              fitted.position->y + fitted.height <= monitor->y + monitor->height,
          "inside its monitor", detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  const std::string_view text = input.substr(0, end);
  const std::string_view monitor_bytes =
      end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  const auto read = quorvane::host::parse_window_state(text);
  if (!read.ok()) {
    check(!read.error().empty(), "a refusal says why", text);
    return 0;
  }
  const std::string written = quorvane::host::serialize_window_state(read.value());
  const auto again = quorvane::host::parse_window_state(written);
  check(again.ok() && again.value() == read.value(), "the written file reads back the same",
        written);
  check(quorvane::host::serialize_window_state(again.value()) == written,
        "writing what was read gives the same text", text);
  const auto monitors = monitors_from(monitor_bytes);
  check_fit(read.value(), monitors, size % 5, input);
  return 0;
}
