#pragma once

#include <string_view>

namespace quorvane::shell {

// Strips every character with the Unicode White_Space property from both ends
// of valid UTF-8 text (NEL, NBSP, U+2028 and the other spaces included).
std::string_view trim_white_space(std::string_view text);

}  // namespace quorvane::shell
