#include "base/io_error.hpp"

#include <string.h>

namespace quorvane::io_error {

std::string from_errno(int error_number) {
  char buffer[256];
  // GNU strerror_r: may return a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace quorvane::io_error
