/*
 * Checks the single word json_kind gives each JSON value type. It also checks that the command
 * argument readers, the dialog open options and the image byte reader all use that same word when
 * refusing a value, and pins the missing-key message. Each row is fed to every reader that should
 * refuse its kind; a reader is skipped for the kinds it is not checked against.
 */
#include "bridge/argument_errors.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bridge/arguments.hpp"
#include "images/image_args.hpp"
#include "plugins/dialog/plugin_options.hpp"

namespace quorvane::host {
namespace {

struct KindCase {
  const char* name;
  const char* value;  // JSON text, as a page sends it
  const char* kind;   // the word every refusal uses for it
};

class JsonKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(JsonKind, HasOneWord) {
  // Integers of any sign or size, even past the int64 range, are "integer"; a fraction or an
  // exponent makes "floating point".
  EXPECT_EQ(json_kind(nlohmann::json::parse(GetParam().value)), std::string(GetParam().kind));
}

// The command arguments, the dialog options and the image bytes all read page
// values: whichever refuses a value names its type with the same word.
TEST_P(JsonKind, IsTheSameWordInEveryRefusal) {
  const std::string value = GetParam().value;
  const std::string kind = GetParam().kind;

  {
    // The value is spliced in as the "path" argument. The reply callback does nothing because only
    // argument reading is under test.
    Invocation invocation("read_text_file", R"({"path": )" + value + "}",
                          [](bool, const std::string&, ReplyForm) {});
    // Both numeric kinds are left out of the integer check, so how fractions are refused is not
    // pinned here.
    if (kind != "integer" && kind != "floating point") {
      auto integer = take_integer_arg(invocation, "path", 0, 1);
      ASSERT_FALSE(integer.ok());
      EXPECT_EQ(integer.error(),
                "invalid args `path` for command `read_text_file`: invalid type: " + kind +
                    ", expected an integer");
    }
    if (kind != "string") {
      auto string = take_string_arg(invocation, "path");
      ASSERT_FALSE(string.ok());
      EXPECT_EQ(string.error(), "invalid args `path` for command `read_text_file`: invalid type: " +
                                    kind + ", expected a string");
    }
  }

  // Only kinds other than boolean and null are required to be refused for "multiple".
  if (kind != "boolean" && kind != "null") {
    const auto options = dialog::open_options(
        nlohmann::json::parse(R"({"multiple": )" + value + "}"), "plugin:dialog|open");
    ASSERT_FALSE(options.ok());
    EXPECT_EQ(options.error(),
              "invalid args `multiple` for command `plugin:dialog|open`: invalid type: " + kind +
                  ", expected a boolean");
  }

  // Strings and lists are the two shapes the byte reader names in its message; every other kind
  // must be refused with the same word.
  if (kind != "string" && kind != "sequence") {
    const auto bytes = image::bytes_from_json(nlohmann::json::parse(value));
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "the bytes: invalid type: " + kind +
                                 ", expected a base64 string or a list of numbers from 0 to 255");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonKind,
    ::testing::Values(KindCase{"null", "null", "null"}, KindCase{"true", "true", "boolean"},
                      KindCase{"false", "false", "boolean"}, KindCase{"zero", "0", "integer"},
                      KindCase{"negative", "-3", "integer"},
                      KindCase{"past_int64", "18446744073709551615", "integer"},
                      KindCase{"fraction", "0.5", "floating point"},
                      KindCase{"exponent", "1e3", "floating point"},
                      KindCase{"string", R"("text")", "string"},
                      KindCase{"empty_string", R"("")", "string"},
                      KindCase{"list", "[1]", "sequence"}, KindCase{"empty_list", "[]", "sequence"},
                      KindCase{"object", R"({"a": 1})", "map"},
                      KindCase{"empty_object", "{}", "map"}),
    [](const auto& info) { return info.param.name; });

// The refusal every command gives for a key left out, word for word.
TEST(ArgumentError, MissingKeyNamesTheKeyAndTheCommand) {
  // The key and command appear twice: once in the common prefix and again in the closing phrase.
  EXPECT_EQ(missing_key_error("path", "list_dir"),
            "invalid args `path` for command `list_dir`: command list_dir missing required key "
            "path");
}

}  // namespace
}  // namespace quorvane::host
