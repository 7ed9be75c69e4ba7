/*
 * Checks image sizes and RGBA lengths against the limits, converts between base64 text and bytes,
 * reads bytes from JSON, and words decode failures. Each check returns an Outcome whose failure
 * text names the offending value. Base64 decoding uses a 256-entry table built at compile time
 * from the alphabet, so each character maps to its 6-bit value in one lookup.
 */
#include "images/image_args.hpp"

#include <array>
#include <cstdio>

#include "bridge/argument_errors.hpp"

namespace quorvane::host::image {
namespace {

// For example, 300 and 200 give "300 × 200".
std::string dimensions(long long width, long long height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotBase64 = 0xff;

// Every byte maps to kNotBase64 except the 64 alphabet characters, which map to their position:
// "A" to 0, "/" to 63.
constexpr std::array<std::uint8_t, 256> base64_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& value : values) value = kNotBase64;
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}
constexpr auto kValues = base64_values();

// Printable ASCII is shown in quotes; any other byte as its hex code, so a tab gives "byte 0x09".
std::string shown_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("\"") + c + "\"";
  char code[8];
  std::snprintf(code, sizeof code, "0x%02x", byte);
  return std::string("byte ") + code;
}

}  // namespace

// The side checks come first, so a side over kMaxSide gets the per-side text even when the byte
// limit is also passed.
Outcome<Nothing> check_size(long long width, long long height) {
  if (width < 1) return Failure{"the width must be at least 1 pixel, not " + std::to_string(width)};
  if (height < 1) {
    return Failure{"the height must be at least 1 pixel, not " + std::to_string(height)};
  }
  if (width > kMaxSide || height > kMaxSide) {
    return Failure{"a " + dimensions(width, height) + " image is over the limit of " +
                   std::to_string(kMaxSide) + " pixels a side"};
  }
  // Four bytes a pixel, so 3000 × 2000 needs 24,000,000 bytes; the shift by 20 shows the limit in
  // whole MiB.
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (bytes > kMaxRgbaBytes) {
    return Failure{"a " + dimensions(width, height) + " image is over the limit of " +
                   std::to_string(kMaxRgbaBytes >> 20) + " MiB of RGBA data"};
  }
  return Nothing{};
}

// The length must match exactly: 2 × 2 needs 16 bytes, and 15 or 17 are refused.
Outcome<Nothing> check_rgba_length(std::size_t length, long long width, long long height) {
  const auto needed = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (length != needed) {
    return Failure{"the RGBA data is " + std::to_string(length) + " bytes; a " +
                   dimensions(width, height) + " image needs " + std::to_string(needed)};
  }
  return Nothing{};
}

Outcome<Bytes> decode_base64(std::string_view text) {
  size_t end = text.size();
  // At most two "=" close the text, and only where they complete a group.
  size_t padding = 0;
  while (end > 0 && padding < 2 && text[end - 1] == '=') --end, ++padding;
  Bytes bytes;
  bytes.reserve(end / 4 * 3 + 2);
  std::uint32_t group = 0;
  int held = 0;
  // Each character adds 6 bits; four characters make 24 bits, written out as three bytes.
  for (size_t i = 0; i < end; ++i) {
    const std::uint8_t value = kValues[static_cast<unsigned char>(text[i])];
    if (value == kNotBase64) {
      return Failure{"the bytes are not valid base64: character " + std::to_string(i) + " is " +
                     shown_character(text[i])};
    }
    group = (group << 6) | value;
    if (++held == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      held = 0;
    }
  }
  // A character out of place says more than a wrong length: checked first.
  if (padding > 0 && text.size() % 4 != 0) {
    return Failure{"the bytes are not valid base64: its padding does not end a group of four"};
  }
  // One leftover character holds only 6 bits, too few for a byte.
  if (held == 1) return Failure{"the bytes are not valid base64: it ends in the middle of a byte"};
  // Two leftover characters hold 12 bits, whose top 8 are one byte: "QQ" gives 16·64+16 = 1040,
  // and 1040 >> 4 = 65.
  if (held == 2) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 4));
  } else if (held == 3) {
    bytes.push_back(static_cast<std::uint8_t>(group >> 10));
    bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  }
  return bytes;
}

// The output is sized up front at four characters per started group of three bytes, so 5 bytes
// give 8 characters.
std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  std::string text;
  text.resize((size + 2) / 3 * 4);
  char* out = text.data();
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  // One byte left gives two characters and "==": byte 65 gives "QQ==".
  if (size - i == 1) {
    const std::uint32_t group = data[i] << 16;
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (size - i == 2) {
    const std::uint32_t group = (data[i] << 16) | (data[i + 1] << 8);
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = '=';
  }
  return text;
}

// A string is read as base64. A list may hold numbers of any JSON kind if each is a whole number
// from 0 to 255: 2.0 is taken, 2.5, -1 and 256 are refused. An empty list gives no bytes.
Outcome<Bytes> bytes_from_json(const nlohmann::json& value) {
  if (value.is_string()) return decode_base64(value.get_ref<const std::string&>());
  if (!value.is_array()) {
    return Failure{"the bytes: " +
                   invalid_type(value, "a base64 string or a list of numbers from 0 to 255")};
  }
  Bytes bytes;
  bytes.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const auto& item = value[i];
    const bool is_byte =
        (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) ||
        (item.is_number_integer() && item.get<std::int64_t>() >= 0 &&
         item.get<std::int64_t>() <= 255) ||
        (item.is_number_float() && item.get<double>() >= 0 && item.get<double>() <= 255 &&
         item.get<double>() == static_cast<int>(item.get<double>()));
    if (!is_byte) {
      return Failure{"the bytes must be numbers from 0 to 255; item " + std::to_string(i) + " is " +
                     item.dump()};
    }
    // Every accepted item is a whole number in range, so reading it as a double and narrowing
    // gives the exact byte.
    bytes.push_back(static_cast<std::uint8_t>(item.get<double>()));
  }
  return bytes;
}

// The text is the subject followed by the reason. Only a damaged failure adds its detail, after a
// colon: "the image data is damaged or cut short: it ends before its last row".
std::string decode_failure_text(std::string_view subject, DecodeFailure failure,
                                std::string_view detail) {
  std::string text(subject);
  switch (failure) {
    case DecodeFailure::empty:
      return text.append(" is empty");
    case DecodeFailure::unknown_format:
      return text.append(" is in no image format this machine can read");
    case DecodeFailure::damaged:
      text.append(" is damaged or cut short");
      if (!detail.empty()) text.append(": ").append(detail);
      return text;
  }
  // Reached only for a value outside the named cases, which gives the subject alone.
  return text;
}

}  // namespace quorvane::host::image
