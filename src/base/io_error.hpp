#pragma once
// The one way the program words an I/O failure for a page:
// "<strerror in the process's locale> (os error N)", or a fixed English text
// for failures the program detects itself.

#include <string>

namespace quorvane::io_error {

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr const char* kWriteZero = "failed to write whole buffer";
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

// Text for an operating-system error number.
std::string from_errno(int error_number);

}  // namespace quorvane::io_error
