/*
 * Checks renderer_override against a fake filesystem root. Each case creates some of the driver's
 * marker paths under a temporary folder, then passes both marker paths and whether the user
 * already set the variable. It expects the setting that turns the DMA-BUF renderer off only when a
 * marker exists and the user made no choice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_dir.hpp"
#include "window/renderer_policy.hpp"

namespace quorvane::host {
namespace {

using testing::TempDir;

// A fake root holding the driver's /proc file and/or its sysfs module folder.
struct DriverCase {
  const char* name;
  bool proc_entry;         // <root>/proc/driver/nvidia/version, a file
  bool sys_module;         // <root>/sys/module/nvidia, a folder
  bool other_module_only;  // <root>/sys/module/nouveau: the free driver, not a marker
  bool user_choice;        // WEBKIT_DISABLE_DMABUF_RENDERER already in the environment
  bool expect_override;
};

class RendererOverride : public ::testing::TestWithParam<DriverCase> {};

TEST_P(RendererOverride, TurnsDmabufOffOnlyForTheProprietaryDriverAndNoUserChoice) {
  const auto& c = GetParam();
  TempDir root;
  if (c.proc_entry) root.write("proc/driver/nvidia/version", "NVRM version: 535.154.05\n");
  if (c.sys_module) std::filesystem::create_directories(root.path() / "sys/module/nvidia");
  if (c.other_module_only) std::filesystem::create_directories(root.path() / "sys/module/nouveau");
  // Both marker paths are passed whether or not they were created, so renderer_override has to
  // test that each one exists. The other module's folder is never in this list, which shows that
  // only listed paths count.
  const std::vector<std::filesystem::path> markers = {root.path() / "proc/driver/nvidia/version",
                                                      root.path() / "sys/module/nvidia"};

  const auto setting = renderer_override(markers, c.user_choice);

  // The setting is compared whole, name and value, so changing either one breaks every case that
  // sets expect_override.
  if (c.expect_override) {
    ASSERT_TRUE(setting.has_value());
    EXPECT_EQ(*setting, (EnvironmentSetting{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}));
  } else {
    EXPECT_FALSE(setting.has_value());
  }
}

// The two user-choice cases show that the user's own setting wins, even when both markers are
// present. Each generated test takes its name from the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererOverride,
    ::testing::Values(DriverCase{"no_driver", false, false, false, false, false},
                      DriverCase{"free_driver_only", false, false, true, false, false},
                      DriverCase{"proc_entry", true, false, false, false, true},
                      DriverCase{"sys_module", false, true, false, false, true},
                      DriverCase{"both_markers", true, true, false, false, true},
                      DriverCase{"driver_but_user_chose", true, true, false, true, false},
                      DriverCase{"user_chose_without_driver", false, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
