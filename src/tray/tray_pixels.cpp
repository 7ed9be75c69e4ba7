/*
 * Moves each pixel's alpha byte from last to first, so RGBA becomes ARGB; leftover bytes of an
 * incomplete last pixel stay zero.
 */
#include "tray/tray_pixels.hpp"

namespace quorvane::host {

std::vector<std::uint8_t> argb32_network_order(const ImageResource& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
    argb[at] = image.rgba[at + 3];
    argb[at + 1] = image.rgba[at];
    argb[at + 2] = image.rgba[at + 1];
    argb[at + 3] = image.rgba[at + 2];
  }
  return argb;
}

}  // namespace quorvane::host
