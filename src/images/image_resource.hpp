#pragma once
// An image a page made: straight (not premultiplied) 8-bit RGBA pixels, row
// after row with no padding. Menus and tray icons take their icons from one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/resource_table.hpp"

namespace quorvane::host {

struct ImageResource : Resource {
  ImageResource(int width, int height, std::vector<std::uint8_t> rgba)
      : width(width), height(height), rgba(std::move(rgba)) {}
  std::string_view kind() const override { return "image"; }

  const int width;
  const int height;
  const std::vector<std::uint8_t> rgba;  // width × height × 4 bytes
};

}  // namespace quorvane::host
