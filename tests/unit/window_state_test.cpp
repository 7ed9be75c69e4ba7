/*
 * Tests the window-state code at each step. parse_window_state reads JSON text into a WindowState
 * or refuses it with a reason, and serialize_window_state writes one back. fit_window_state
 * adjusts a saved or absent state to the monitors' work areas, and load_window_state and
 * save_window_state carry a state to and from a file. Parsing and fitting are driven by tables of
 * rows. The file tests work in a fresh TempDir, so each starts with an empty folder.
 */
#include "window/window_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

using testing::TempDir;

struct ParseCase {
  const char* name;
  const char* text;
  // Read as this state, or refused with this reason.
  std::optional<WindowState> state;
  // Defaults to empty so rows that read a state need not give one; it is compared only when state
  // is empty.
  const char* refusal = "";
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class WindowStateParseTest : public ::testing::TestWithParam<ParseCase> {};

// A row with a state must parse to exactly that state, and a row without one must fail with
// exactly the refusal text, so rewording a message breaks rows here.
TEST_P(WindowStateParseTest, ReadsOnlyTheExactShape) {
  const auto& c = GetParam();
  const auto parsed = parse_window_state(c.text);
  if (c.state) {
    // ASSERT stops the test before value() is read on a failed parse, and the streamed error shows
    // why the text was refused.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), *c.state);
  } else {
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.refusal);
  }
}

// Unknown members such as "monitor" are skipped, while known members of the wrong type are
// refused. "beyond_an_int" shows the range message quotes the number as written rather than a
// wrapped int. "far_off_position" shows x and y are range-checked too: 200000 is refused, while
// -20 in "everything" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, WindowStateParseTest,
    ::testing::Values(
        ParseCase{"size_alone", R"({"width": 1000, "height": 700})",
                  WindowState{1000, 700, false, std::nullopt}},
        ParseCase{"everything",
                  R"({"width": 1000, "height": 700, "maximized": true, "x": -20, "y": 30})",
                  WindowState{1000, 700, true, WindowPoint{-20, 30}}},
        ParseCase{"members_of_a_later_version_ignored",
                  R"({"width": 900, "height": 650, "monitor": "HDMI-1"})",
                  WindowState{900, 650, false, std::nullopt}},
        ParseCase{"cut_short", R"({"width": 1000, "hei)", std::nullopt, "not JSON"},
        ParseCase{"empty", "", std::nullopt, "not JSON"},
        ParseCase{"an_array", "[1000, 700]", std::nullopt, "not a JSON object"},
        ParseCase{"no_height", R"({"width": 1000})", std::nullopt, "no \"height\""},
        ParseCase{"a_text_size", R"({"width": "1000", "height": 700})", std::nullopt,
                  "\"width\" is no integer"},
        ParseCase{"a_fraction", R"({"width": 1000.5, "height": 700})", std::nullopt,
                  "\"width\" is no integer"},
        ParseCase{"zero", R"({"width": 0, "height": 700})", std::nullopt,
                  "\"width\" is out of range: 0"},
        ParseCase{"negative", R"({"width": 1000, "height": -700})", std::nullopt,
                  "\"height\" is out of range: -700"},
        ParseCase{"beyond_an_int", R"({"width": 1000, "height": 99999999999})", std::nullopt,
                  "\"height\" is out of range: 99999999999"},
        ParseCase{"maximized_as_text", R"({"width": 1000, "height": 700, "maximized": "yes"})",
                  std::nullopt, "\"maximized\" is not true or false"},
        ParseCase{"x_without_y", R"({"width": 1000, "height": 700, "x": 5})", std::nullopt,
                  "one of \"x\" and \"y\" without the other"},
        ParseCase{"far_off_position", R"({"width": 1000, "height": 700, "x": 5, "y": 200000})",
                  std::nullopt, "\"y\" is out of range: 200000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateFile, WhatIsWrittenReadsBack) {
  // The second state has a negative x, as for a window on a monitor left of the origin, so
  // serialize must write negative coordinates in a form parse accepts.
  for (const WindowState& state : {WindowState{1000, 700, false, std::nullopt},
                                   WindowState{1440, 900, true, WindowPoint{-1920, 0}}}) {
    const auto parsed = parse_window_state(serialize_window_state(state));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), state);
  }
}

// Defaults apply when nothing was saved, and every fitted state is raised to at least kMinimum.
constexpr WindowSize kDefaults{1280, 800};
constexpr WindowSize kMinimum{800, 600};

struct FitCase {
  const char* name;
  std::optional<WindowState> saved;
  std::vector<WindowBox> work_areas;
  // Index into work_areas; "primary_out_of_range_is_the_first" shows an index past the end falls
  // back to area 0.
  size_t primary;
  WindowState expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class WindowStateFitTest : public ::testing::TestWithParam<FitCase> {};

// No saved state gives the defaults untouched, even on a 1024 × 768 screen. Otherwise the size is
// cut to the work area that holds the position, or to the primary one, and only then raised to the
// minimum. So a 640 × 480 monitor still gets 800 × 600, and with no work areas only the minimum
// applies.
TEST_P(WindowStateFitTest, KeepsTheWindowOnAMonitorAndAboveTheMinimum) {
  const auto& c = GetParam();
  EXPECT_EQ(fit_window_state(c.saved, kDefaults, kMinimum, c.work_areas, c.primary), c.expected);
}

// A 1920 × 1080 monitor with a 32-pixel panel at the top, and a 1280 × 1024
// one to its right.
const std::vector<WindowBox> kTwoMonitors{{0, 32, 1920, 1048}, {1920, 0, 1280, 1024}};

// In "moved_back_in_past_the_right_edge", x 1800 + 1000 passes the right edge 1920, so x becomes
// 920, and y 500 + 700 passes the bottom 32 + 1048 = 1080, so y becomes 380. In
// "the_size_fits_the_monitor_of_the_position", the point lies on the second area, so the width
// drops to 1280, x to 1920, and y to 1024 − 1000 = 24. A point on no work area, such as under the
// panel or on a vanished monitor, is dropped rather than moved.
INSTANTIATE_TEST_SUITE_P(
    Monitors, WindowStateFitTest,
    ::testing::Values(
        FitCase{"first_start_is_the_default_size", std::nullopt, kTwoMonitors, 0,
                WindowState{1280, 800, false, std::nullopt}},
        FitCase{"first_start_keeps_the_default_on_a_small_screen",
                std::nullopt,
                {{0, 0, 1024, 768}},
                0,
                WindowState{1280, 800, false, std::nullopt}},
        FitCase{"a_saved_size_that_fits_is_kept", WindowState{1000, 700, true, std::nullopt},
                kTwoMonitors, 0, WindowState{1000, 700, true, std::nullopt}},
        FitCase{"below_the_minimum", WindowState{300, 200, false, std::nullopt}, kTwoMonitors, 0,
                WindowState{800, 600, false, std::nullopt}},
        FitCase{"larger_than_the_primary_monitor", WindowState{5000, 3000, false, std::nullopt},
                kTwoMonitors, 1, WindowState{1280, 1024, false, std::nullopt}},
        FitCase{"primary_out_of_range_is_the_first", WindowState{5000, 3000, false, std::nullopt},
                kTwoMonitors, 7, WindowState{1920, 1048, false, std::nullopt}},
        FitCase{"a_monitor_smaller_than_the_minimum",
                WindowState{1000, 700, false, std::nullopt},
                {{0, 0, 640, 480}},
                0,
                WindowState{800, 600, false, std::nullopt}},
        FitCase{"no_monitor_known",
                WindowState{5000, 300, false, std::nullopt},
                {},
                0,
                WindowState{5000, 600, false, std::nullopt}},
        FitCase{"a_position_is_kept_on_its_monitor",
                WindowState{1000, 700, false, WindowPoint{2000, 100}}, kTwoMonitors, 0,
                WindowState{1000, 700, false, WindowPoint{2000, 100}}},
        FitCase{"the_size_fits_the_monitor_of_the_position",
                WindowState{1900, 1000, false, WindowPoint{2000, 100}}, kTwoMonitors, 0,
                WindowState{1280, 1000, false, WindowPoint{1920, 24}}},
        FitCase{"moved_back_in_past_the_right_edge",
                WindowState{1000, 700, false, WindowPoint{1800, 500}}, kTwoMonitors, 0,
                WindowState{1000, 700, false, WindowPoint{920, 380}}},
        FitCase{"under_the_panel_is_on_no_work_area",
                WindowState{1000, 700, false, WindowPoint{100, 10}}, kTwoMonitors, 0,
                WindowState{1000, 700, false, std::nullopt}},
        FitCase{"on_a_monitor_unplugged_since",
                WindowState{1000, 700, true, WindowPoint{3500, 100}}, kTwoMonitors, 0,
                WindowState{1000, 700, true, std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStateFile, MissingIsSilentAndAnythingElseWrongIsSaid) {
  TempDir dir;
  // A first start has no file, and it must succeed with nullopt rather than fail.
  const auto first_start = load_window_state(dir.str() + "/window-state.json");
  ASSERT_TRUE(first_start.ok()) << "a first start has no file, and nothing to say about it: "
                                << first_start.error();
  EXPECT_EQ(first_start.value(), std::nullopt);

  struct Wrong {
    const char* name;
    std::function<std::string()> make;
    const char* note;
  };
  // Each bad path is made by its lambda inside the loop, just before its own load.
  const std::vector<Wrong> wrong{
      {"corrupt", [&] { return dir.write("corrupt.json", "{\"width\": 10"); }, "not JSON"},
      {"a folder",
       [&] {
         std::filesystem::create_directory(dir.path() / "folder.json");
         return (dir.path() / "folder.json").string();
       },
       "not a regular file"},
      {"a pipe",
       [&] {
         std::string path = (dir.path() / "pipe.json").string();
         // A FIFO must be refused by type: opening one to read blocks until a writer appears, so
         // reading it would hang the test.
         mkfifo(path.c_str(), 0600);
         return path;
       },
       "not a regular file"},
      {"too large",
       [&] { return dir.write("large.json", std::string(kMaxWindowStateFileSize + 1, ' ')); },
       "larger than 65536 bytes"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.name);
    const auto loaded = load_window_state(w.make());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), w.note);
  }
}

TEST(WindowStateFile, SavedStateLoadsAtTheNextStart) {
  TempDir dir;
  const std::string path = dir.str() + "/window-state.json";
  // The save must replace a file that is not a valid state. The directory count afterwards shows
  // that no temporary file of the save is left beside it.
  dir.write("window-state.json", "old text that is not a state");
  const WindowState state{1000, 700, true, WindowPoint{40, 30}};
  ASSERT_TRUE(save_window_state(path, state).ok());
  const auto loaded = load_window_state(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), state);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace quorvane::host
