#include "base/random_token.hpp"

#include <errno.h>
#include <sys/random.h>

#include <stdexcept>

namespace quorvane::host {

std::string random_token() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    // A signal while the kernel's pool is still filling, early in boot.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("no randomness for a token");
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace quorvane::host
