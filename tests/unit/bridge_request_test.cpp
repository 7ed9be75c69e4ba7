/*
 * Tests how a bridge request from the engine becomes a call. command_name decodes the URI path
 * into a command name, and large_argument reads from the query which argument travels in the body.
 * is_string_body decides which body types are read as text, and facility_operation splits
 * "plugin:" names into facility and operation. The tables pin edge cases of percent decoding,
 * query parsing and exact string matching.
 */
#include "bridge/bridge_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::host {
namespace {

struct NameCase {
  const char* name;
  std::string path;      // as the engine reports it, still percent-encoded
  std::string expected;  // the command name
};

class CommandName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CommandName, IsThePathDecoded) {
  EXPECT_EQ(command_name(GetParam().path), GetParam().expected);
}

// Only the leading slash is removed, escapes in either case decode, and "+" stays as it is. Any
// single bad escape makes the whole path be used as written, including a lone or cut "%" and an
// escaped NUL, so "/%41%zz" gives "%41%zz", not "A%zz". Decoding is done once, and a path without
// a leading slash gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandName,
    ::testing::Values(
        NameCase{"plain", "/read_text_file", "read_text_file"},
        NameCase{"facility_operation_encoded", "/plugin%3Adialog%7Cmessage",
                 "plugin:dialog|message"},
        NameCase{"lower_case_escapes", "/plugin%3adialog%7cmessage", "plugin:dialog|message"},
        NameCase{"plus_is_not_a_space", "/a+b", "a+b"}, NameCase{"encoded_space", "/a%20b", "a b"},
        NameCase{"encoded_slash_is_part_of_the_name", "/a%2Fb", "a/b"},
        NameCase{"later_slashes_are_part_of_the_name", "/a/b", "a/b"},
        NameCase{"no_leading_slash", "read_text_file", ""}, NameCase{"empty_path", "", ""},
        NameCase{"only_a_slash", "/", ""},
        // What does not decode is taken as written, so the refusal names it.
        NameCase{"bad_escape", "/a%zzb", "a%zzb"},
        NameCase{"escape_cut_at_the_end", "/ab%4", "ab%4"},
        NameCase{"lone_percent_at_the_end", "/ab%", "ab%"},
        NameCase{"escaped_nul", "/a%00b", "a%00b"},
        NameCase{"one_bad_escape_leaves_all_as_written", "/%41%zz", "%41%zz"},
        NameCase{"double_encoding_decodes_once", "/a%2541", "a%41"},
        // Names are bytes: whatever they decode to reaches the permission
        // test and the "not found" text unchanged.
        NameCase{"utf8", "/caf%C3%A9", "caf\xC3\xA9"},
        NameCase{"right_to_left_override", "/%E2%80%AEtxt.exe", "\xE2\x80\xAEtxt.exe"},
        NameCase{"not_utf8", "/%FF%FE", "\xFF\xFE"},
        NameCase{"overlong_slash", "/%C0%AF", "\xC0\xAF"},
        NameCase{"raw_bytes_above_ascii", "/\xC3\xA9", "\xC3\xA9"},
        NameCase{"control_character", "/a%0Ab", "a\nb"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandNameSize, LongNamesComeThroughWhole) {
  std::string encoded = "/";
  // 1 << 18 is 262144 escapes of "%41", each decoding to "A", so the name must come back 262144
  // bytes long, uncut.
  for (int i = 0; i < 1 << 18; ++i) encoded += "%41";
  EXPECT_EQ(command_name(encoded), std::string(1 << 18, 'A'));
}

struct LargeCase {
  const char* name;
  std::string uri;
  const char* key;  // nullptr: no large argument
  const char* other_args;
};

constexpr const char* kBase = "quorvane-ipc://localhost/write_text_file";

class LargeArgumentQuery : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeArgumentQuery, NamesTheBodysArgument) {
  const auto& c = GetParam();
  // The value of "raw" names the argument carried in the body, and other_args is the decoded value
  // of "args".
  const auto large = large_argument(c.uri);
  if (c.key == nullptr) {
    // If a value comes back anyway, its key is printed.
    EXPECT_FALSE(large.has_value()) << large->key;
    return;
  }
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->key, c.key);
  EXPECT_EQ(large->other_args, c.other_args);
}

// "raw" needs a non-empty value that decodes and holds no NUL; otherwise there is no large
// argument. "args" defaults to "{}" when absent but is empty when it fails to decode. A repeated
// name keeps its last value, and malformed or unknown pairs are skipped. "+" stays a plus, and "?"
// inside a value is kept as data.
INSTANTIATE_TEST_SUITE_P(
    Table, LargeArgumentQuery,
    ::testing::Values(
        LargeCase{"no_query", kBase, nullptr, ""},
        LargeCase{"empty_query", std::string(kBase) + "?", nullptr, ""},
        LargeCase{"empty_uri", "", nullptr, ""},
        LargeCase{"as_invoke_sends_it",
                  std::string(kBase) + "?raw=content&args=%7B%22path%22%3A%22a.md%22%7D", "content",
                  R"({"path":"a.md"})"},
        LargeCase{"args_first", std::string(kBase) + "?args=%7B%7D&raw=content", "content", "{}"},
        LargeCase{"no_other_args", std::string(kBase) + "?raw=content", "content", "{}"},
        LargeCase{"args_without_raw", std::string(kBase) + "?args=%7B%7D", nullptr, ""},
        LargeCase{"empty_key", std::string(kBase) + "?raw=&args=%7B%7D", nullptr, ""},
        LargeCase{"key_without_equals", std::string(kBase) + "?raw", nullptr, ""},
        LargeCase{"names_are_case_sensitive", std::string(kBase) + "?RAW=content", nullptr, ""},
        LargeCase{"key_that_does_not_decode", std::string(kBase) + "?raw=%zz", nullptr, ""},
        LargeCase{"key_with_escaped_nul", std::string(kBase) + "?raw=a%00", nullptr, ""},
        // Arguments that do not decode are no JSON: the invocation then has
        // no readable arguments, and the handler says which one is missing.
        LargeCase{"args_that_do_not_decode", std::string(kBase) + "?raw=content&args=%7B%zz",
                  "content", ""},
        LargeCase{"last_of_a_repeated_name_counts",
                  std::string(kBase) + "?raw=a&args=1&raw=b&args=2", "b", "2"},
        LargeCase{"other_pairs_ignored", std::string(kBase) + "?x=1&&=2&raw=content&y", "content",
                  "{}"},
        LargeCase{"escaped_ampersand_and_equals", std::string(kBase) + "?raw=a%26b%3Dc", "a&b=c",
                  "{}"},
        LargeCase{"question_mark_in_a_value", std::string(kBase) + "?raw=a?b", "a?b", "{}"},
        LargeCase{"plus_stays", std::string(kBase) + "?raw=a+b", "a+b", "{}"},
        LargeCase{"odd_unicode_key", std::string(kBase) + "?raw=%E2%80%AE%F0%9F%93%8E",
                  "\xE2\x80\xAE\xF0\x9F\x93\x8E", "{}"},
        LargeCase{"key_not_utf8", std::string(kBase) + "?raw=%FF", "\xFF", "{}"}),
    [](const auto& info) { return info.param.name; });

TEST(LargeArgumentSize, LongArgumentsComeThroughWhole) {
  // 1 << 20 is 1048576 bytes of 'v' inside the encoded list, which checks that "args" comes
  // through uncut.
  const std::string value(1 << 20, 'v');
  const auto large =
      large_argument(std::string(kBase) + "?raw=content&args=%5B%22" + value + "%22%5D");
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->other_args, "[\"" + value + "\"]");
}

TEST(StringBody, OnlyTheTypeTheEngineSetsForAStringIsRead) {
  struct Case {
    const char* type;
    bool read;
  };
  // Only the exact text "text/plain;charset=UTF-8" is read as a string body; any difference in
  // case, spacing or trailing parameters refuses it, as does no type at all.
  const Case cases[] = {
      {"text/plain;charset=UTF-8", true},
      {nullptr, false},  // an ArrayBuffer, a typed array, a Blob without a type
      {"", false},
      {"text/plain;charset=utf-8", false},  // a Blob or File of that type
      {"text/plain; charset=UTF-8", false},
      {"text/plain", false},
      {"text/plain;charset=UTF-8;", false},
      {"application/json", false},
      {"multipart/form-data; boundary=x", false},                  // FormData
      {"application/x-www-form-urlencoded;charset=UTF-8", false},  // URLSearchParams
  };
  for (const Case& c : cases) {
    // The null case prints "(none)" because streaming a null char pointer is not allowed.
    EXPECT_EQ(is_string_body(c.type), c.read) << (c.type ? c.type : "(none)");
  }
}

TEST(FacilityOperationName, IsCutAtTheFirstBar) {
  struct Case {
    const char* command;
    bool facility;
    const char* name;
    const char* operation;
  };
  // The name is cut at the first '|' after the exact prefix "plugin:", and the rest is the
  // operation, so "plugin:a|b|c" gives "a" and "b|c". Empty parts are allowed. There is no
  // facility operation without a bar, or when the prefix differs in case or starts with a space.
  const Case cases[] = {
      {"plugin:dialog|open", true, "dialog", "open"},
      {"plugin:|", true, "", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:a|b|c", true, "a", "b|c"},
      {"plugin:dialog", false, "", ""},
      {"plugin:", false, "", ""},
      {"dialog|open", false, "", ""},
      {"Plugin:dialog|open", false, "", ""},
      {" plugin:dialog|open", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto target = facility_operation(c.command);
    ASSERT_EQ(target.has_value(), c.facility) << c.command;
    // Fields are compared only when a value was returned.
    if (!target) continue;
    EXPECT_EQ(target->facility, c.name) << c.command;
    EXPECT_EQ(target->operation, c.operation) << c.command;
  }
}

}  // namespace
}  // namespace quorvane::host
