#pragma once
// What a page may ask of the image facility, checked before any pixel is
// allocated or decoded, and the bytes it sends and receives. Pixel data
// crosses the bridge as base64 text: a JSON list of numbers costs up to four
// characters a byte and a parse per number, while base64 costs four
// characters per three bytes, needs no escaping, and rides the bridge's
// large-string roads (the request body one way, the reply ticket the other).
// Small inputs may still come as a list of numbers from 0 to 255.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"

namespace quorvane::host::image {

// No side over 16,384 pixels and no image over 256 MiB of RGBA data
// (8192 × 8192, or 16,384 × 4096): enough for any icon or photo a page
// shows, and a bound on what one call can make the host allocate.
inline constexpr long long kMaxSide = 16384;
inline constexpr std::uint64_t kMaxRgbaBytes = 256ull << 20;

using Bytes = std::vector<std::uint8_t>;

// A width and height given by a page or found in decoded data.
//   "the width must be at least 1 pixel, not 0"
//   "a 20000 × 10 image is over the limit of 16384 pixels a side"
//   "a 16384 × 16384 image is over the limit of 256 MiB of RGBA data"
Outcome<Nothing> check_size(long long width, long long height);

// "the RGBA data is 12 bytes; a 2 × 2 image needs 16"
Outcome<Nothing> check_rgba_length(std::size_t length, long long width, long long height);

// Standard base64 (RFC 4648, section 4), with or without its "=" padding,
// nothing else in it (no white space, no line breaks).
Outcome<Bytes> decode_base64(std::string_view text);
std::string encode_base64(const std::uint8_t* data, std::size_t size);

// The bytes a page sent under an argument: a base64 string, or a list of
// numbers from 0 to 255.
Outcome<Bytes> bytes_from_json(const nlohmann::json& value);

// Why decoding failed, worded for the page. `subject` is "the image data" or
// "the image file <path>".
enum class DecodeFailure { empty, unknown_format, damaged };
std::string decode_failure_text(std::string_view subject, DecodeFailure failure,
                                std::string_view detail);

}  // namespace quorvane::host::image
