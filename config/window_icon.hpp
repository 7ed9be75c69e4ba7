#pragma once
// The default window icon, compiled in as raw pixels so nothing is decoded at
// start-up.

#include <cstddef>

namespace quorvane::config {

struct RawIcon {
  const unsigned char* rgba;  // width * height * 4 bytes, 8-bit RGBA, not premultiplied
  int width;
  int height;
};

RawIcon window_icon();

}  // namespace quorvane::config
