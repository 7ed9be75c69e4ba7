#pragma once
// The window's size, whether it was maximized, and where it was, kept in the
// data folder from one run to the next, and how a saved state is fitted to
// the monitors there are at the next start.
//
//   {"width": 1000, "height": 700, "maximized": false, "x": 40, "y": 30}
//
// The size is the window's inner size in logical pixels as the user last
// chose it: before it was maximized or made full screen, so that leaving
// either at the next run gives that size back. The position is there only
// where the display server tells a program where its window is (X11, not
// Wayland). Full screen is never kept: the next run starts windowed, as
// browsers do.
//
// The file is outside input: anyone who can write the data folder can put
// anything there. A file that is not exactly this shape is refused whole,
// and the window opens at its defaults.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"

namespace quorvane::host {

struct WindowPoint {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPoint&) const = default;
};

struct WindowBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowBox&) const = default;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct WindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
  std::optional<WindowPoint> position;
  bool operator==(const WindowState&) const = default;
};

// The file's name in the data folder: the state of the program's one window.
inline constexpr const char* kWindowStateFile = "window-state.json";

// A larger file is not read: the state is a few dozen bytes.
inline constexpr size_t kMaxWindowStateFileSize = 64 * 1024;

// The file's text to a state, or why it is refused: strict JSON, an object
// with integer "width" and "height" (1 to 100,000), an optional boolean
// "maximized", and optional integer "x" and "y" (both or neither, within
// ±100,000). Other members are ignored, so that a later version may add some.
Outcome<WindowState> parse_window_state(std::string_view text);

// The file's text for `state`, which parse_window_state reads back.
std::string serialize_window_state(const WindowState& state);

// What the window is given at start: the saved state fitted to the monitors
// there are now, or the `defaults` size (as it is) when nothing is saved. `work_areas` are the
// monitors' work areas (less panels) in logical pixels, `primary` the index
// of the one windows open on (ignored when out of range). The window goes on
// the monitor that holds the saved position, else on the primary one, and
// its position is kept only on a monitor that holds it. The size is at most
// that monitor's work area, but never below `minimum`; a kept position is
// moved as little as needed for the window to fit on its monitor.
WindowState fit_window_state(const std::optional<WindowState>& saved, WindowSize defaults,
                             WindowSize minimum, const std::vector<WindowBox>& work_areas,
                             size_t primary);

// The saved state at `path`: nothing when there is no file (a first start);
// the failure says why when the file cannot be read or is refused.
Outcome<std::optional<WindowState>> load_window_state(const std::string& path);

// Replaces the file at `path` whole through the program's atomic writer. The
// failure message is the I/O error text.
Outcome<Nothing> save_window_state(const std::string& path, const WindowState& state);

}  // namespace quorvane::host
