// The image facility's argument checks and byte encodings. Input: a width
// and a height (eight bytes each), then text used as base64, as a JSON
// argument and as raw bytes.
//
// Invariants:
// - a size passes exactly when both sides are 1 to 16,384 pixels and the
//   RGBA data is at most 256 MiB; the RGBA length check then passes for the
//   one right length only;
// - the base64 decoder takes exactly standard base64 with or without its
//   padding (no other character, padding only where it completes a group of
//   four, no lone last character) and gives GLib's bytes for it;
// - the encoder writes what GLib writes, and what it writes decodes back,
//   padded or not;
// - bytes given as JSON are the base64 reading of a string, or the numbers
//   of a list when every one is a whole number from 0 to 255; nothing else.

#include "images/image_args.hpp"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

namespace image = quorvane::host::image;
using quorvane::fuzz::check;

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Standard base64, the padding optional: the reading the decoder documents.
bool is_base64(std::string_view text, std::string* padded) {
  std::string_view body = text;
  size_t padding = 0;
  while (padding < 2 && body.ends_with('=')) body.remove_suffix(1), ++padding;
  for (const char c : body) {
    if (!in_alphabet(c)) return false;
  }
  if (padding > 0 && text.size() % 4 != 0) return false;
  if (body.size() % 4 == 1) return false;
  *padded = std::string(body) + std::string((4 - body.size() % 4) % 4, '=');
  return true;
}

image::Bytes glib_decode(const std::string& padded) {
  gsize length = 0;
  guchar* decoded = g_base64_decode(padded.c_str(), &length);
  image::Bytes bytes(decoded, decoded + length);
  g_free(decoded);
  return bytes;
}

std::string glib_encode(const image::Bytes& bytes) {
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

void check_sizes(long long width, long long height, size_t length) {
  const bool sides =
      width >= 1 && width <= image::kMaxSide && height >= 1 && height <= image::kMaxSide;
  const bool fits =
      sides && static_cast<unsigned __int128>(width) * height * 4 <= image::kMaxRgbaBytes;
  const auto checked = image::check_size(width, height);
  const std::string detail = std::to_string(width) + " x " + std::to_string(height);
  check(checked.ok() == fits, "a size passes exactly within the limits", detail);
  if (!checked.ok()) {
    check(!checked.error().empty(), "a refused size says why", detail);
    return;
  }
  const auto needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  check(image::check_rgba_length(needed, width, height).ok(), "the right length passes", detail);
  check(!image::check_rgba_length(needed - 1, width, height).ok() &&
            !image::check_rgba_length(needed + 1, width, height).ok(),
        "a length one off is refused", detail);
  check(image::check_rgba_length(length, width, height).ok() == (length == needed),
        "only the right length passes", detail);
}

void check_decoding(std::string_view text) {
  std::string padded;
  const bool valid = is_base64(text, &padded);
  const auto decoded = image::decode_base64(text);
  check(decoded.ok() == valid, valid ? "standard base64 is read" : "anything else is refused",
        text);
  if (!decoded.ok()) {
    check(decoded.error().starts_with("the bytes are not valid base64"), "the refusal's wording",
          decoded.error());
    return;
  }
  check(decoded.value() == glib_decode(padded), "the bytes GLib reads", text);
}

void check_encoding(const image::Bytes& bytes) {
  const std::string text = image::encode_base64(bytes.data(), bytes.size());
  check(text == glib_encode(bytes), "the text GLib writes", text);
  const auto back = image::decode_base64(text);
  check(back.ok() && back.value() == bytes, "what is written reads back", text);
  std::string unpadded = text;
  while (unpadded.ends_with('=')) unpadded.pop_back();
  const auto back_unpadded = image::decode_base64(unpadded);
  check(back_unpadded.ok() && back_unpadded.value() == bytes, "it reads back without padding",
        unpadded);
}

void check_json(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return;
  const auto bytes = image::bytes_from_json(value);
  if (value.is_string()) {
    const auto direct = image::decode_base64(value.get_ref<const std::string&>());
    check(bytes.ok() == direct.ok() && (!bytes.ok() || bytes.value() == direct.value()),
          "a string is read as base64", text);
    return;
  }
  if (!value.is_array()) {
    check(!bytes.ok(), "only a string or a list gives bytes", text);
    return;
  }
  image::Bytes expected;
  bool all_bytes = true;
  for (const auto& item : value) {
    if (!item.is_number()) {
      all_bytes = false;
      break;
    }
    const double number = item.get<double>();
    if (!(number >= 0 && number <= 255 &&
          number == static_cast<double>(static_cast<int>(number)))) {
      all_bytes = false;
      break;
    }
    expected.push_back(static_cast<std::uint8_t>(number));
  }
  check(bytes.ok() == all_bytes, "a list gives bytes exactly when its items are bytes", text);
  if (bytes.ok()) check(bytes.value() == expected, "a list's numbers are the bytes", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  long long sides[2] = {0, 0};
  const size_t head = size < sizeof sides ? size : sizeof sides;
  std::memcpy(sides, data, head);
  const std::string_view text(reinterpret_cast<const char*>(data) + head, size - head);

  check_sizes(sides[0], sides[1], text.size());
  // Small sides too, where the fuzzer rarely lands on its own.
  check_sizes(sides[0] % 20000, sides[1] % 20000, text.size());
  check_decoding(text);
  check_encoding(image::Bytes(text.begin(), text.end()));
  check_json(text);
  return 0;
}
