/*
 * Tests the checks and conversions used on image arguments: the size limits, the RGBA length,
 * strict base64 in both directions and the JSON bytes argument, which may be a base64 string or a
 * list of numbers. It also covers the wording of decode failures and opening and reading image
 * files. Every failing case is checked against its exact message text, so a change in wording
 * breaks these tables as surely as a change in behaviour.
 */
#include "images/image_args.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "images/image_file.hpp"
#include "temp_dir.hpp"

namespace quorvane::host::image {
namespace {

// width and height are long long, so negative and above-int values reach check_size unchanged.
struct SizeCase {
  const char* name;
  long long width;
  long long height;
  const char* error;  // nullptr: accepted
};

class ImageSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ImageSize, IsCheckedBeforeAnythingIsAllocated) {
  const auto& c = GetParam();
  // check_size looks only at the numbers; it allocates nothing itself.
  auto checked = check_size(c.width, c.height);
  if (c.error) {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), c.error);
  } else {
    EXPECT_TRUE(checked.ok()) << checked.error();
  }
}

// The RGBA limit is 256 MiB = 268435456 bytes. 8192 × 8192 × 4 and 16384 × 4096 × 4 reach it
// exactly and are accepted, and 8192 × 8193 × 4 = 268468224 is one row over. The width is reported
// first when both sides are bad. The 2^40 height gets the per-side message, so the side limit is
// tested before the data size.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageSize,
    ::testing::Values(
        SizeCase{"one_pixel", 1, 1, nullptr}, SizeCase{"widest_allowed", 16384, 4096, nullptr},
        SizeCase{"largest_square", 8192, 8192, nullptr},
        SizeCase{"zero_width", 0, 5, "the width must be at least 1 pixel, not 0"},
        SizeCase{"zero_height", 5, 0, "the height must be at least 1 pixel, not 0"},
        SizeCase{"negative_width", -3, 5, "the width must be at least 1 pixel, not -3"},
        SizeCase{"negative_both", -1, -1, "the width must be at least 1 pixel, not -1"},
        SizeCase{"one_over_a_side", 16385, 1,
                 "a 16385 × 1 image is over the limit of 16384 pixels a side"},
        SizeCase{"huge_height", 1, 1LL << 40,
                 "a 1 × 1099511627776 image is over the limit of 16384 pixels a side"},
        SizeCase{"over_the_pixel_data", 16384, 16384,
                 "a 16384 × 16384 image is over the limit of 256 MiB of RGBA data"},
        SizeCase{"just_over_the_pixel_data", 8192, 8193,
                 "a 8192 × 8193 image is over the limit of 256 MiB of RGBA data"}),
    [](const auto& info) { return info.param.name; });

TEST(ImageRgba, LengthMustBeWidthTimesHeightTimesFour) {
  // 2 × 2 × 4 = 16 bytes; both a shorter and a longer buffer are refused, with the same message
  // naming the needed length.
  EXPECT_TRUE(check_rgba_length(16, 2, 2).ok());
  EXPECT_EQ(check_rgba_length(12, 2, 2).error(),
            "the RGBA data is 12 bytes; a 2 × 2 image needs 16");
  EXPECT_EQ(check_rgba_length(17, 2, 2).error(),
            "the RGBA data is 17 bytes; a 2 × 2 image needs 16");
  EXPECT_EQ(check_rgba_length(0, 1, 3).error(), "the RGBA data is 0 bytes; a 1 × 3 image needs 12");
}

// bytes is only compared when error is null; the failing rows leave it empty.
struct Base64Case {
  const char* name;
  std::string text;
  std::vector<std::uint8_t> bytes;  // when accepted
  const char* error;                // nullptr: accepted
};

class Base64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64, DecodesStrictly) {
  const auto& c = GetParam();
  auto decoded = decode_base64(c.text);
  if (c.error) {
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  } else {
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), c.bytes);
  }
}

// Positions in the messages count from 0. Padding may be left off: "QQ" and "QUI" decode like
// their padded forms. An "=" followed by more text, or three of them, is reported as a bad
// character at the first "=". A padded text whose length is not a multiple of four gets the
// padding message, and five characters without padding leave a lone character. Printable bad
// characters are quoted, while others are shown as a hex byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64,
    ::testing::Values(
        Base64Case{"empty", "", {}, nullptr}, Base64Case{"one_byte_padded", "QQ==", {'A'}, nullptr},
        Base64Case{"one_byte_bare", "QQ", {'A'}, nullptr},
        Base64Case{"two_bytes_padded", "QUI=", {'A', 'B'}, nullptr},
        Base64Case{"two_bytes_bare", "QUI", {'A', 'B'}, nullptr},
        Base64Case{"whole_group", "QUJD", {'A', 'B', 'C'}, nullptr},
        Base64Case{"every_high_bit", "/+8A", {0xff, 0xef, 0x00}, nullptr},
        Base64Case{
            "url_alphabet", "-_8A", {}, "the bytes are not valid base64: character 0 is \"-\""},
        Base64Case{"white_space",
                   "QUJD\nQUJD",
                   {},
                   "the bytes are not valid base64: character 4 is byte 0x0a"},
        Base64Case{"nul",
                   std::string("QU\0D", 4),
                   {},
                   "the bytes are not valid base64: character 2 is byte 0x00"},
        Base64Case{"non_ascii",
                   "QUJ\xc3\xa9",
                   {},
                   "the bytes are not valid base64: character 3 is byte 0xc3"},
        Base64Case{"lone_character",
                   "QUJDQ",
                   {},
                   "the bytes are not valid base64: it ends in the middle of a byte"},
        Base64Case{"short_padding",
                   "QQ=",
                   {},
                   "the bytes are not valid base64: its padding does not end a group of four"},
        Base64Case{"padding_alone",
                   "=",
                   {},
                   "the bytes are not valid base64: its padding does not end a group of four"},
        Base64Case{"padding_inside",
                   "QQ==QUJD",
                   {},
                   "the bytes are not valid base64: character 2 is \"=\""},
        Base64Case{
            "three_pads", "Q===", {}, "the bytes are not valid base64: character 1 is \"=\""}),
    [](const auto& info) { return info.param.name; });

TEST(Base64, EveryLengthAndByteComesBackAsItWent) {
  // A fixed seed keeps the random bytes the same on every run.
  std::mt19937 random(7);
  // Lengths 0 to 69 cover every remainder of the length modulo 3, so every padding form is
  // produced and read back.
  for (size_t length = 0; length < 70; ++length) {
    Bytes bytes(length);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const std::string text = encode_base64(bytes.data(), bytes.size());
    // The encoder always pads to a whole group of four characters.
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = decode_base64(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), bytes) << "length " << length;
  }
}

TEST(Base64, EncodesAsTheStandardSays) {
  const std::string foobar = "foobar";
  const auto* data = reinterpret_cast<const std::uint8_t*>(foobar.data());
  // Each prefix of "foobar" from 0 to 6 bytes, with the expected encoding at the same index.
  const char* expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  for (size_t n = 0; n <= foobar.size(); ++n) EXPECT_EQ(encode_base64(data, n), expected[n]);
}

struct BytesCase {
  const char* name;
  const char* json;
  std::vector<std::uint8_t> bytes;
  const char* error;
};

class BytesArgument : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesArgument, IsBase64OrAListOfBytes) {
  const auto& c = GetParam();
  // The text is parsed as JSON first, so each case gives the argument as JSON source.
  auto bytes = bytes_from_json(nlohmann::json::parse(c.json));
  if (c.error) {
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), c.error);
  } else {
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes.value(), c.bytes);
  }
}

// A list item must be a whole number from 0 to 255; 1.0 and 255.0 pass, while 2.5, text, a nested
// list and the largest 64-bit value are refused and shown as written. Anything other than a string
// or a list names its JSON type (map, integer, null) in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, BytesArgument,
    ::testing::Values(
        BytesCase{"base64", R"("AAEC/w==")", {0, 1, 2, 255}, nullptr},
        BytesCase{"numbers", "[0, 1, 2, 255]", {0, 1, 2, 255}, nullptr},
        BytesCase{"whole_floats", "[1.0, 255.0]", {1, 255}, nullptr},
        BytesCase{"empty_list", "[]", {}, nullptr},
        BytesCase{"over_a_byte",
                  "[0, 256]",
                  {},
                  "the bytes must be numbers from 0 to 255; item 1 is 256"},
        BytesCase{"negative", "[-1]", {}, "the bytes must be numbers from 0 to 255; item 0 is -1"},
        BytesCase{
            "fraction", "[1, 2.5]", {}, "the bytes must be numbers from 0 to 255; item 1 is 2.5"},
        BytesCase{"text_item",
                  R"([1, "2"])",
                  {},
                  "the bytes must be numbers from 0 to 255; item 1 is \"2\""},
        BytesCase{"nested", "[[1]]", {}, "the bytes must be numbers from 0 to 255; item 0 is [1]"},
        BytesCase{"huge",
                  "[18446744073709551615]",
                  {},
                  "the bytes must be numbers from 0 to 255; item 0 is 18446744073709551615"},
        BytesCase{"object",
                  R"({"0": 1})",
                  {},
                  "the bytes: invalid type: map, expected a base64 string or a list of numbers "
                  "from 0 to 255"},
        BytesCase{"number",
                  "7",
                  {},
                  "the bytes: invalid type: integer, expected a base64 string or a list of numbers "
                  "from 0 to 255"},
        BytesCase{"null",
                  "null",
                  {},
                  "the bytes: invalid type: null, expected a base64 string or a list of numbers "
                  "from 0 to 255"}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeFailure, NamesWhatCouldNotBeRead) {
  // The detail text is dropped for an empty input.
  EXPECT_EQ(decode_failure_text("the image data", DecodeFailure::empty, "ignored"),
            "the image data is empty");
  EXPECT_EQ(decode_failure_text("the image file /a.txt", DecodeFailure::unknown_format, ""),
            "the image file /a.txt is in no image format this machine can read");
  EXPECT_EQ(decode_failure_text("the image data", DecodeFailure::damaged, "Premature end"),
            "the image data is damaged or cut short: Premature end");
  // An empty detail gives the message with no trailing colon.
  EXPECT_EQ(decode_failure_text("the image data", DecodeFailure::damaged, ""),
            "the image data is damaged or cut short");
}

TEST(ImageFile, FailuresAreTheOperatingSystemsWithThePath) {
  quorvane::testing::TempDir dir;
  const std::string missing = dir.str() + "/missing.png";
  auto opened = open_image_file(missing);
  ASSERT_FALSE(opened.ok());
  // Errors carry the system's text and number, without the path; file_error_text adds the path and
  // the prefix.
  EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(file_error_text(missing, opened.error()),
            "cannot read the image file " + missing + ": No such file or directory (os error 2)");

  // Opening a folder is refused at open time, not at the first read.
  auto folder = open_image_file(dir.str());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

  // A name with an embedded NUL is refused before any system call is made.
  EXPECT_EQ(open_image_file(std::string("a\0b", 3)).error(),
            "file name contained an unexpected NUL byte");
}

TEST(ImageFile, ReadsWhatTheFileHolds) {
  quorvane::testing::TempDir dir;
  const std::string path = dir.str() + "/a.bin";
  // Six bytes, including a zero byte, so the write and the read-back must not stop at a NUL.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\0\1", 6);
  auto opened = open_image_file(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  std::uint8_t buffer[16];
  auto first = read_some(opened.value(), buffer, 4);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), 4u);
  // Asks for 12 bytes when only 2 remain: read_some returns how many it got, not how many were
  // asked.
  auto rest = read_some(opened.value(), buffer + 4, sizeof buffer - 4);
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(rest.value(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("\x89PNG\0\1", 6));
  // Reading at the end of the file succeeds and returns 0.
  EXPECT_EQ(read_some(opened.value(), buffer, sizeof buffer).value(), 0u);
}

TEST(ImageFile, AnUnreadableFileIsRefusedWithItsError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  quorvane::testing::TempDir dir;
  const std::string path = dir.str() + "/locked.png";
  std::ofstream(path) << "x";
  // Mode 0 takes every permission away, so the open must fail with the permission error.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  EXPECT_EQ(open_image_file(path).error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quorvane::host::image
