#pragma once
// Unguessable names for things the host hands one page: 128 random bits
// from the kernel, as 32 lower-case hex digits.

#include <string>

namespace quorvane::host {

// Throws std::runtime_error when the kernel gives no randomness.
std::string random_token();

}  // namespace quorvane::host
