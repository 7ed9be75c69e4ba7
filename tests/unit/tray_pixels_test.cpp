/*
 * Tests argb32_network_order, which turns an ImageResource's RGBA bytes into 4 bytes per pixel in
 * the order A, R, G, B. The colour channels are copied without premultiplying by alpha, and pixels
 * and rows keep their order.
 */
#include "tray/tray_pixels.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Input RGBA bytes and the ARGB bytes expected, both row by row.
struct PixelCase {
  const char* name;
  int width, height;
  Bytes rgba;
  Bytes argb;
};

class ArgbTest : public testing::TestWithParam<PixelCase> {};

TEST_P(ArgbTest, AlphaMovesFirstAndColoursStayStraight) {
  const auto& c = GetParam();
  EXPECT_EQ(argb32_network_order(ImageResource(c.width, c.height, c.rgba)), c.argb);
}

// Each pixel moves its last byte to the front: in two_by_two, pixel (1, 2, 3, 4) becomes (4, 1, 2,
// 3), and so on for all four. A 0 × 0 image gives no bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgbTest,
    testing::Values(
        PixelCase{"opaque_red", 1, 1, {0xff, 0, 0, 0xff}, {0xff, 0xff, 0, 0}},
        // Not premultiplied: a half-transparent colour keeps its full value.
        PixelCase{"half_transparent_blue", 1, 1, {0, 0, 0xff, 0x80}, {0x80, 0, 0, 0xff}},
        PixelCase{"transparent_keeps_colour", 1, 1, {0x12, 0x34, 0x56, 0}, {0, 0x12, 0x34, 0x56}},
        // Order of pixels and rows unchanged: 2 × 2, every channel distinct.
        PixelCase{"two_by_two",
                  2,
                  2,
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                  {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}},
        PixelCase{"empty", 0, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::host
