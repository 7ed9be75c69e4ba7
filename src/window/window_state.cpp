/*
 * Reads, writes and fits the window's saved state. load_window_state reads a size-bounded file and
 * hands its text to parse_window_state, which accepts the JSON only when each known member has the
 * required type and range. serialize_window_state writes the same shape back, and
 * save_window_state replaces the file with that text. At start, fit_window_state takes the loaded
 * state, or none, and clamps its size and position to the work areas of the monitors present. No
 * state is shared between calls.
 */
#include "window/window_state.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/bounded_file.hpp"
#include "base/safe_write.hpp"

namespace quorvane::host {
namespace {

using json = nlohmann::json;

constexpr int kMaxSize = 100000;
constexpr int kMaxCoordinate = 100000;

Failure refused(std::string why) { return Failure{std::move(why)}; }

// The integer member `name` within [low, high], or why not.
Outcome<int> integer_member(const json& object, const char* name, int low, int high) {
  const auto found = object.find(name);
  if (found == object.end()) return refused(std::string("no \"") + name + "\"");
  // A whole number written as a float, such as 1000.0, is not an integer to the parser and is
  // refused.
  if (!found->is_number_integer()) return refused(std::string("\"") + name + "\" is no integer");
  // The range is checked while the value is still a long long, so the cast below never narrows an
  // accepted value.
  const auto value = found->get<long long>();
  if (value < low || value > high) {
    return refused(std::string("\"") + name + "\" is out of range: " + std::to_string(value));
  }
  return static_cast<int>(value);
}

// Half-open on the right and bottom: an area at x 0 with width 1920 holds x 1919 but not x 1920,
// which belongs to a neighbouring monitor.
bool holds(const WindowBox& area, WindowPoint point) {
  return point.x >= area.x && point.x < area.x + area.width && point.y >= area.y &&
         point.y < area.y + area.height;
}

// `start` moved as little as needed for [start, start + length) to lie in
// [low, low + room); at `low` when it cannot.
int fitted(int start, int length, int low, int room) {
  // For start 1800, length 400, low 0 and room 1920: min(1800, 1520) gives 1520, so the window
  // ends at the edge. When length exceeds room, low + room - length falls below low, and max
  // returns low.
  return std::max(low, std::min(start, low + room - length));
}

}  // namespace

Outcome<WindowState> parse_window_state(std::string_view text) {
  // With exceptions off, malformed text comes back as a discarded value instead of throwing.
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return refused("not JSON");
  if (!parsed.is_object()) return refused("not a JSON object");
  WindowState state;
  auto width = integer_member(parsed, "width", 1, kMaxSize);
  if (!width.ok()) return Failure{width.error()};
  auto height = integer_member(parsed, "height", 1, kMaxSize);
  if (!height.ok()) return Failure{height.error()};
  state.width = width.value();
  state.height = height.value();
  // When maximized is absent, the default false is kept; when it is present but not a boolean, the
  // whole file is refused.
  if (const auto maximized = parsed.find("maximized"); maximized != parsed.end()) {
    if (!maximized->is_boolean()) return refused("\"maximized\" is not true or false");
    state.maximized = maximized->get<bool>();
  }
  const bool has_x = parsed.contains("x");
  // Both keys are checked for presence first, so a lone x is refused before its value is read.
  if (has_x != parsed.contains("y")) return refused("one of \"x\" and \"y\" without the other");
  if (has_x) {
    auto x = integer_member(parsed, "x", -kMaxCoordinate, kMaxCoordinate);
    if (!x.ok()) return Failure{x.error()};
    auto y = integer_member(parsed, "y", -kMaxCoordinate, kMaxCoordinate);
    if (!y.ok()) return Failure{y.error()};
    state.position = WindowPoint{x.value(), y.value()};
  }
  return state;
}

std::string serialize_window_state(const WindowState& state) {
  // maximized is always written, and x and y only with a position, which is exactly the shape the
  // parser accepts.
  json out = {{"width", state.width}, {"height", state.height}, {"maximized", state.maximized}};
  if (state.position) {
    out["x"] = state.position->x;
    out["y"] = state.position->y;
  }
  return out.dump() + "\n";
}

WindowState fit_window_state(const std::optional<WindowState>& saved, WindowSize defaults,
                             WindowSize minimum, const std::vector<WindowBox>& work_areas,
                             size_t primary) {
  // Defaults are returned as given, with no check against minimum or the monitors.
  if (!saved) return WindowState{defaults.width, defaults.height, false, std::nullopt};
  WindowState state = *saved;
  const WindowBox* monitor = nullptr;
  if (state.position) {
    const auto found =
        std::find_if(work_areas.begin(), work_areas.end(),
                     [&](const WindowBox& area) { return holds(area, *state.position); });
    if (found != work_areas.end()) monitor = &*found;
  }
  // A position on no monitor (one unplugged since) is the window manager's to choose.
  if (!monitor) state.position.reset();
  // A size is still capped by the primary area, or by the first area when primary is out of range.
  // With no work areas at all, the size is only raised to the minimum.
  if (!monitor && !work_areas.empty()) {
    monitor = &work_areas[primary < work_areas.size() ? primary : 0];
  }
  if (monitor) {
    state.width = std::min(state.width, monitor->width);
    state.height = std::min(state.height, monitor->height);
  }
  // The minimum is applied after the monitor cap, so it wins on a monitor smaller than the
  // minimum, and fitted then pins the window at that monitor's origin.
  state.width = std::max(state.width, minimum.width);
  state.height = std::max(state.height, minimum.height);
  // Only a position found on a monitor reaches this point, because the others were reset above.
  if (state.position && monitor) {
    state.position =
        WindowPoint{fitted(state.position->x, state.width, monitor->x, monitor->width),
                    fitted(state.position->y, state.height, monitor->y, monitor->height)};
  }
  return state;
}

Outcome<std::optional<WindowState>> load_window_state(const std::string& path) {
  auto text =
      read_bounded_file(path, kMaxWindowStateFileSize,
                        "larger than " + std::to_string(kMaxWindowStateFileSize) + " bytes");
  if (!text.ok()) return Failure{text.error()};
  // An empty result from the reader means there is no file; it succeeds with no state, so the
  // caller uses its defaults.
  if (!text.value()) return std::optional<WindowState>();
  auto state = parse_window_state(*text.value());
  if (!state.ok()) return Failure{state.error()};
  return std::optional<WindowState>(std::move(state).value());
}

Outcome<Nothing> save_window_state(const std::string& path, const WindowState& state) {
  // Saved from the user-interface thread as the window closes: a pipe put in
  // its place must not hold that up.
  constexpr SaveMode kFromTheWindow{.wait_for_reader = false};
  return write_whole_file(path, serialize_window_state(state), kFromTheWindow);
}

}  // namespace quorvane::host
