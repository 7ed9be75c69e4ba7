#pragma once
// Tray icon pixels as the StatusNotifierItem protocol carries them: one
// 32-bit ARGB word per pixel, in network byte order (alpha, red, green, blue
// bytes), straight alpha as the image holds it, row after row.

#include <cstdint>
#include <vector>

#include "images/image_resource.hpp"

namespace quorvane::host {

std::vector<std::uint8_t> argb32_network_order(const ImageResource& image);

}  // namespace quorvane::host
