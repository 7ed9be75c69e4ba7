#include "window_icon.hpp"

namespace quorvane::config {
namespace {
// Placeholder until the drawn icon lands: a plain square.
struct Pixels {
  unsigned char data[32 * 32 * 4];
  constexpr Pixels() : data() {
    for (int i = 0; i < 32 * 32; ++i) {
      data[i * 4 + 0] = 0x2e;
      data[i * 4 + 1] = 0x6b;
      data[i * 4 + 2] = 0xd8;
      data[i * 4 + 3] = 0xff;
    }
  }
};
constexpr Pixels kPixels;
}  // namespace

RawIcon window_icon() { return {kPixels.data, 32, 32}; }

}  // namespace quorvane::config
