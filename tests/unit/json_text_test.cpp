/*
 * Checks json_string_array and append_json_string against nlohmann's serialiser. String arrays
 * must come out byte for byte as nlohmann's compact dump with replacement. Invalid UTF-8 inside a
 * string must become replacements while the whole output still parses as JSON.
 */
#include "base/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvane::host {
namespace {

std::string nlohmann_text(const std::vector<std::string>& values) {
  // Compact output (indent -1), ensure_ascii off so UTF-8 stays raw, and error_handler_t::replace
  // so invalid UTF-8 gives replacements instead of an exception.
  return nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Pages parse these replies with JSON.parse; the text must be what the
// generic reply writer gave before, byte for byte.
TEST(JsonText, StringArraysAreWrittenAsNlohmannWritesThem) {
  std::string every_byte_below_space;
  // Bytes 1 to 31. NUL is covered by the next case instead, in a string built with an explicit
  // length of 12 so the embedded NUL is kept.
  for (int c = 1; c < 0x20; ++c) every_byte_below_space += static_cast<char>(c);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"a.txt", "b.txt"},
      {"quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f"},
      {every_byte_below_space, std::string("nul \0 inside", 12), "del \x7F"},
      {"\xC3\xA9t\xC3\xA9.txt", "\xE2\x80\xA8 line separator", "\xF0\x9F\x98\x80.md",
       "\xEF\xBB\xBF bom"},
  };
  for (const auto& values : cases) {
    EXPECT_EQ(json_string_array(values), nlohmann_text(values));
    EXPECT_EQ(nlohmann::json::parse(json_string_array(values)), nlohmann::json(values));
  }
}

TEST(JsonText, InvalidUtf8BecomesOneReplacementPerIllFormedSequence) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"a\xE2\x82"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\"\xFF\"", "\"\\\"\xEF\xBF\xBD\\\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(nlohmann::json::accept(out));
  }
}

}  // namespace
}  // namespace quorvane::host
