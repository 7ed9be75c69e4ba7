/*
 * Tests the request-argument parser against nlohmann's parser as the reference. parse_json_fast
 * must either give the same value, with the same number kinds and float signs, or decline.
 * parse_arguments must give nlohmann's value when that is an object, and an empty object
 * otherwise. A table fixes, for each document, whether both parsers take it, neither does, or only
 * nlohmann does. Further tests move string run-enders across eight-byte steps, cut one document at
 * every length in exact-size buffers, probe the nesting limit and very deep input, and parse a 32
 * MiB command body.
 */
#include "bridge/json_args.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "json_same.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;
using namespace std::string_literals;

using quorvane::testing::same_json;

// Parses without exceptions: with false as the third argument, nlohmann returns a discarded value
// on bad input, and the tests read that as a refusal.
json reference(std::string_view text) { return json::parse(text, nullptr, false); }

// Expected behaviour of each parser on a case's text. left_to_nlohmann covers input the fast
// parser declines but nlohmann accepts, such as a byte order mark or a NUL after the value;
// parse_arguments must still reach nlohmann's result for these.
enum class Outcome {
  taken,             // both parse it, to the same value
  refused,           // neither does
  left_to_nlohmann,  // nlohmann parses it; the fast parser declines
};

struct Case {
  const char* name;
  std::string text;
  Outcome outcome;
  // gtest prints a case by its name instead of dumping its text, which may hold NULs and invalid
  // UTF-8.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class JsonArgs : public ::testing::TestWithParam<Case> {};

TEST_P(JsonArgs, AgreesWithNlohmann) {
  const Case& c = GetParam();
  const json expected = reference(c.text);
  // Guards the table itself: a case labelled refused must be rejected by nlohmann and every other
  // case accepted. A wrong label therefore fails here, not as a parser mismatch.
  ASSERT_EQ(expected.is_discarded(), c.outcome == Outcome::refused) << "the case's premise";

  const std::optional<json> fast = parse_json_fast(c.text);
  if (c.outcome == Outcome::taken) {
    ASSERT_TRUE(fast.has_value());
    // same_json instead of ==, so that minus_zero_float must come back as a double with its sign
    // set, and 1 as an integer rather than 1.0.
    EXPECT_TRUE(same_json(*fast, expected)) << fast->dump() << " vs " << expected.dump();
  } else {
    EXPECT_FALSE(fast.has_value()) << fast->dump();
  }

  // What args() will hand the commands.
  const json args = parse_arguments(c.text);
  // Whatever the outcome, the arguments must equal nlohmann's value when it is an object, and an
  // empty object otherwise. So the byte_order_mark case, which is left to nlohmann, still yields
  // its object.
  EXPECT_TRUE(same_json(args, expected.is_object() ? expected : json::object())) << args.dump();
}

// Short aliases keep most lines of the case table to one or two cases.
constexpr auto taken = Outcome::taken;
constexpr auto refused = Outcome::refused;
constexpr auto left = Outcome::left_to_nlohmann;

// overflowing_double is refused while underflowing_double is taken, so the fast parser must reject
// a number that overflows but accept one that rounds to zero. Integers past the 64-bit ranges are
// taken, so both parsers must turn them into the same double.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonArgs,
    ::testing::Values(
        // Whitespace and the document as a whole.
        Case{"empty", "", refused}, Case{"only_whitespace", " \t\r\n", refused},
        Case{"empty_object", "{}", taken},
        Case{"whitespace_everywhere", " \t\r\n{ \t\r\n\"a\" \t\r\n: \t\r\n[ 1 , 2 ] \n} \r\n",
             taken},
        Case{"form_feed_is_not_whitespace", "\f{}", refused},
        Case{"vertical_tab_is_not_whitespace", "{\v}", refused},
        Case{"no_break_space_is_not_whitespace", "\xC2\xA0{}", refused},
        Case{"byte_order_mark", "\xEF\xBB\xBF{\"a\":1}", left},
        Case{"broken_byte_order_mark", "\xEF\xBB{}", refused},
        Case{"trailing_garbage", "{} x", refused}, Case{"two_documents", "{}{}", refused},
        // nlohmann reads a NUL where the text may end as its end.
        Case{"nul_after_the_value", "{\"a\":1}\0junk"s, left},
        Case{"nul_inside_the_value", "[1\0]"s, refused}, Case{"extra_close", "[1]]", refused},
        Case{"unclosed_object", "{\"a\":1", refused}, Case{"unclosed_array", "[1,", refused},
        // Literals, objects, arrays.
        Case{"literals", "[true,false,null]", taken}, Case{"bare_literal", "null", taken},
        Case{"cut_literal", "tru", refused}, Case{"literal_with_tail", "truex", refused},
        Case{"capitalised_literal", "True", refused},
        Case{"nested", "{\"a\":{\"b\":[1,{\"c\":[]},[[]]],\"d\":{}},\"e\":\"f\"}", taken},
        Case{"command_body", "{\"path\":\"/tmp/n.txt\",\"content\":\"l1\\n\\tl2 \\\"q\\\" é€😀\"}",
             taken},
        Case{"duplicate_key_keeps_last", "{\"a\":1,\"b\":0,\"a\":[2,{\"x\":3}]}", taken},
        Case{"duplicate_key_object_then_scalar", "{\"a\":{\"x\":1},\"a\":true}", taken},
        Case{"escaped_duplicate_key", "{\"a\":1,\"\\u0061\":2}", taken},
        Case{"empty_key", "{\"\":1}", taken}, Case{"trailing_comma_array", "[1,]", refused},
        Case{"trailing_comma_object", "{\"a\":1,}", refused},
        Case{"leading_comma", "[,1]", refused}, Case{"missing_colon", "{\"a\" 1}", refused},
        Case{"missing_comma", "[1 2]", refused}, Case{"number_key", "{1:2}", refused},
        Case{"single_quotes", "{'a':1}", refused}, Case{"comment", "{} // c", refused},
        Case{"value_after_key_missing", "{\"a\":}", refused},
        // Numbers.
        Case{"zero", "0", taken}, Case{"minus_zero", "-0", taken},
        Case{"minus_zero_float", "-0.0", taken}, Case{"tenth", "0.1", taken},
        Case{"exponents", "[1E+2,2.5e-3,1e0,-1.5E-0]", taken},
        Case{"largest_double", "[1.7976931348623157e308,-1.7976931348623157e308]", taken},
        Case{"overflowing_double", "1e400", refused},
        Case{"overflowing_negative_double", "[-1e400]", refused},
        Case{"underflowing_double", "1e-400", taken},
        Case{"largest_unsigned", "18446744073709551615", taken},
        Case{"past_largest_unsigned", "18446744073709551616", taken},
        Case{"smallest_integer", "-9223372036854775808", taken},
        Case{"past_smallest_integer", "-9223372036854775809", taken},
        Case{"long_integer", "123456789012345678901234567890", taken},
        Case{"leading_zero", "01", refused}, Case{"negative_leading_zero", "[-01]", refused},
        Case{"zero_then_digits_in_object", "{\"a\":00}", refused},
        Case{"dot_without_digits", "1.", refused}, Case{"dot_first", ".5", refused},
        Case{"plus_sign", "+1", refused}, Case{"bare_minus", "-", refused},
        Case{"minus_letter", "-a", refused}, Case{"exponent_without_digits", "1e", refused},
        Case{"exponent_sign_only", "1e+", refused}, Case{"two_dots", "1.2.3", refused},
        Case{"hex", "0x10", refused}, Case{"nan", "NaN", refused},
        Case{"infinity", "-Infinity", refused},
        // Escapes.
        Case{"every_short_escape", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", taken},
        Case{"unicode_escapes", "\"\\u0041\\u00e9\\u20AC\\u07FF\\u0800\\uFFFF\"", taken},
        Case{"escaped_nul", "\"a\\u0000b\"", taken},
        Case{"surrogate_pair", "\"\\uD83D\\uDE00\"", taken},
        Case{"surrogate_pair_lower_case", "\"x\\ud83d\\ude00y\"", taken},
        Case{"highest_surrogate_pair", "\"\\uDBFF\\uDFFF\"", taken},
        Case{"lone_high_surrogate", "\"\\uD83D\"", refused},
        Case{"high_surrogate_then_text", "\"\\uD83Dx\"", refused},
        Case{"high_surrogate_then_short_escape", "\"\\uD83D\\n\"", refused},
        Case{"two_high_surrogates", "\"\\uD83D\\uD83D\"", refused},
        Case{"high_surrogate_then_letter", "\"\\uD83D\\u0041\"", refused},
        Case{"lone_low_surrogate", "\"\\uDE00\"", refused},
        Case{"reversed_surrogates", "\"\\uDE00\\uD83D\"", refused},
        Case{"high_surrogate_at_end", "\"\\uD83D", refused},
        Case{"bad_hex_digit", "\"\\u12G4\"", refused}, Case{"short_unicode", "\"\\u12\"", refused},
        Case{"unknown_escape", "\"\\x41\"", refused},
        Case{"escaped_single_quote", "\"\\'\"", refused},
        Case{"backslash_at_end", "\"abc\\", refused}, Case{"unterminated", "\"abc", refused},
        // Raw bytes in strings.
        Case{"raw_tab", "\"a\tb\"", refused}, Case{"raw_newline", "\"a\nb\"", refused},
        Case{"raw_nul", "\"a\0b\""s, refused}, Case{"raw_unit_separator", "\"\x1F\"", refused},
        Case{"raw_delete_is_allowed", "\"a\x7F\"", taken},
        Case{"control_byte_in_key", "{\"a\x01\":1}", refused},
        Case{"utf8_every_length", "\"é€😀\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80\"", taken},
        Case{"overlong_two_bytes", "\"\xC0\xAF\"", refused},
        Case{"overlong_three_bytes", "\"\xE0\x80\xAF\"", refused},
        Case{"overlong_four_bytes", "\"\xF0\x8F\xBF\xBF\"", refused},
        Case{"encoded_surrogate", "\"\xED\xA0\x80\"", refused},
        Case{"above_highest_code_point", "\"\xF4\x90\x80\x80\"", refused},
        Case{"lead_byte_f5", "\"\xF5\x80\x80\x80\"", refused},
        Case{"lone_continuation", "\"\x80\"", refused}, Case{"byte_ff", "\"\xFF\"", refused},
        Case{"cut_sequence_before_quote", "\"\xE2\x82\"", refused},
        Case{"cut_sequence_at_end", "\"\xF0\x9F\x98", refused},
        Case{"lead_then_ascii",
             "\"\xE2"
             "a\"",
             refused},
        Case{"invalid_utf8_in_key", "{\"\xC3\":1}", refused},
        Case{"non_ascii_outside_strings", "[\xC3\xA9]", refused}));

// The string loop reads eight bytes at a time: put each kind of byte that ends
// a plain run at every offset within and across those steps.
TEST(JsonArgsStrings, RunEndersAtEveryOffset) {
  // Each piece ends a run of plain string bytes (a quote, an escape, multi-byte UTF-8 or a control
  // byte) or breaks the string (a bad escape, an invalid byte, a cut sequence). Pieces that make
  // the text invalid must be refused by both parsers alike.
  const std::string pieces[] = {"\"",   "\\n",  "\\u00e9",     "\\uD83D\\uDE00", "é",    "😀",
                                "\x01", "\x1F", "\x7F",        "\xFF",           "\x80", "\xE2\x82",
                                "\\",   "\\q",  "\xED\xA0\x80"};
  for (const std::string& piece : pieces) {
    // Moves the piece across every position of the first eight-byte steps of the string's
    // contents. For example, before = 9 puts it one byte into the second step, counted from the
    // opening quote.
    for (size_t before = 0; before < 20; ++before) {
      // With after at 0, the closing quote comes right behind the piece; 7, 8 and 9 put it just
      // before, at, or just past the next eight-byte boundary behind the piece.
      for (const size_t after : {0, 1, 7, 8, 9}) {
        const std::string text =
            "[\"" + std::string(before, 'a') + piece + std::string(after, 'b') + "\"]";
        const json expected = reference(text);
        const std::optional<json> fast = parse_json_fast(text);
        // Acceptance must match exactly: here no text may be left to nlohmann, so a fast refusal
        // of anything nlohmann takes also fails.
        ASSERT_EQ(fast.has_value(), !expected.is_discarded()) << text;
        if (fast) {
          EXPECT_TRUE(same_json(*fast, expected)) << text;
        }
      }
    }
  }
}

// Every prefix of one document, each in a buffer of its own length, so that
// a read past the view's end is a heap overflow under AddressSanitizer
// (scripts/test.d/20-sanitizers).
TEST(JsonArgsStrings, EveryPrefixOfADocument) {
  // The document mixes every kind of value, escapes and raw multi-byte UTF-8, so its prefixes end
  // inside literals, numbers, escapes, surrogate pairs and multi-byte sequences.
  const std::string text =
      "{\"a\":[1,-0.5e+2,true,null],\"s\":\"x\\n\\u00e9\\uD83D\\uDE00\xC3\xA9"
      "\xE2\x82\xAC\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\",\"\":{}} ";
  // Length runs up to the full size inclusive. The last two prefixes differ only by the trailing
  // space, and both are complete documents that must be taken.
  for (size_t length = 0; length <= text.size(); ++length) {
    // A fresh heap block of exactly length bytes rather than a slice of text, so a read one byte
    // past the view leaves the allocation. Length 0 still gives a valid empty view.
    const auto exact = std::make_unique<char[]>(length);
    std::copy_n(text.data(), length, exact.get());
    const std::string_view prefix(exact.get(), length);
    const json expected = reference(prefix);
    const std::optional<json> fast = parse_json_fast(prefix);
    // Every prefix needs the same yes or no from both parsers; the values are compared only when
    // both take it.
    ASSERT_EQ(fast.has_value(), !expected.is_discarded()) << length;
    if (fast) {
      EXPECT_TRUE(same_json(*fast, expected)) << length;
    }
  }
}

// Depth d gives d opening brackets and then d closing ones; nested_arrays(2) is "[[]]".
std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonArgsDepth, TakesUpTo512LevelsAndLeavesDeeperToNlohmann) {
  // 512 levels is the deepest the fast parser takes, and at that depth it must still match
  // nlohmann.
  const std::optional<json> at_limit = parse_json_fast(nested_arrays(512));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_TRUE(same_json(*at_limit, reference(nested_arrays(512))));

  // One level more is declined by the fast parser but accepted by nlohmann. Such input therefore
  // falls through to nlohmann instead of being refused.
  EXPECT_FALSE(parse_json_fast(nested_arrays(513)).has_value());
  EXPECT_FALSE(reference(nested_arrays(513)).is_discarded());

  // Far deeper than any stack would take by recursion.
  const std::string deep = nested_arrays(200000);
  // At 200,000 levels the fast parser must decline rather than run out of stack. parse_arguments
  // still gives an empty object, since the top value is an array.
  EXPECT_FALSE(parse_json_fast(deep).has_value());
  EXPECT_EQ(parse_arguments(deep), json::object());
  // Unclosed openers of either kind must also be declined once the depth limit is passed, before
  // the end of input is reached.
  EXPECT_FALSE(parse_json_fast(std::string(200000, '[')).has_value());
  EXPECT_FALSE(parse_json_fast(std::string(200000, '{')).has_value());

  // A deep object still reaches the commands, through nlohmann.
  std::string objects;
  // 600 nested objects go past the fast parser's 512 levels but stay within what parse_arguments
  // accepts, so the arguments are nlohmann's object.
  for (int i = 0; i < 600; ++i) objects += "{\"a\":";
  objects += '1';
  objects.append(600, '}');
  EXPECT_FALSE(parse_json_fast(objects).has_value());
  EXPECT_TRUE(same_json(parse_arguments(objects), reference(objects)));
  EXPECT_TRUE(parse_arguments(objects).is_object());

  // So deep that a handler copying it would run out of stack: no command
  // sees it, as if it were not JSON at all.
  std::string too_deep;
  // 100,000 nested objects are valid JSON, yet parse_arguments must give an empty object, so depth
  // alone can make the arguments unreadable.
  for (int i = 0; i < 100000; ++i) too_deep += "{\"a\":";
  too_deep += '1';
  too_deep.append(100000, '}');
  EXPECT_EQ(parse_arguments(too_deep), json::object());
  // An ordinary key beside a deep value does not save the object: all of the arguments become
  // empty, "text" included.
  std::string deep_inside = "{\"text\":\"kept?\",\"tree\":" + nested_arrays(20000) + "}";
  EXPECT_EQ(parse_arguments(deep_inside), json::object());
}

// Anything that does not read as a single object becomes an empty object, including a truncated
// object, an object with trailing text, and an array after a byte order mark. The last check shows
// that an object passes through whole.
TEST(JsonArgsArguments, AnythingButAnObjectIsAnEmptyObject) {
  for (const std::string text : {"[]", "[{\"a\":1}]", "\"s\"", "1", "null", "true", "", "{",
                                 "{\"a\":1} x", "\xEF\xBB\xBF[]"}) {
    EXPECT_EQ(parse_arguments(text), json::object()) << text;
  }
  EXPECT_EQ(parse_arguments("{\"a\":[1,\"x\"]}"), (json{{"a", {1, "x"}}}));
}

// What a write_text_file request looks like: one very large string with every
// kind of byte a text file holds, escaped as the page's JSON.stringify does
// (raw UTF-8) and with everything escaped (\u, surrogate pairs).
TEST(JsonArgsLarge, ThirtyTwoMebibyteContent) {
  // The pieces cover plain text, characters that need escaping, raw multi-byte UTF-8, control and
  // delete bytes, text that looks like JSON, and a literal backslash-u that must itself be
  // escaped.
  const std::string pieces[] = {"plain words of text ",
                                "\"",
                                "\t",
                                "\n",
                                "\r\n",
                                "\\",
                                "/",
                                "é",
                                "€",
                                "😀",
                                "\x01",
                                "\x7F",
                                "{\"a\":[1]}",
                                "\\u0041"};
  std::string content;
  content.reserve((32u << 20) + 64);
  uint32_t state = 12345;
  // A fixed-seed linear congruential generator picks the pieces, so the content is the same on
  // every run, and the upper bits are used because a generator of this kind cycles quickly in its
  // low bits. The loop stops after the piece that reaches 32 MiB; the longest piece is 20 bytes,
  // which the 64 spare bytes of the reserve cover.
  while (content.size() < (32u << 20)) {
    state = state * 1103515245u + 12345u;
    content += pieces[(state >> 16) % std::size(pieces)];
  }
  const json document = {{"path", "/tmp/notes.txt"}, {"content", content}};

  for (const bool ensure_ascii : {false, true}) {
    const std::string body = document.dump(-1, ' ', ensure_ascii);
    const std::optional<json> fast = parse_json_fast(body);
    ASSERT_TRUE(fast.has_value()) << "ensure_ascii " << ensure_ascii;
    ASSERT_TRUE(fast->is_object());
    // Exactly the two keys of the document, with nothing extra from the large string's contents.
    EXPECT_EQ(fast->size(), 2u);
    EXPECT_EQ(fast->value("path", ""), "/tmp/notes.txt");
    // get_ref binds the stored string by reference, so the 32 MiB value is compared without a
    // copy.
    const auto& parsed = fast->at("content").get_ref<const std::string&>();
    // Not EXPECT_EQ: a failure would print 32 MiB.
    EXPECT_TRUE(parsed == content) << "ensure_ascii " << ensure_ascii << ": " << parsed.size()
                                   << " bytes, expected " << content.size();
  }
}

// A large string reserves room for itself, not for everything after it.
TEST(JsonArgsLarge, StringReservesOnlyItsOwnLength) {
  // A 1 MiB string followed by a 16 MiB one. If the first were sized by the bytes left in the
  // body, its capacity would be about 17 MiB and fail the 2 MiB bound checked below.
  const std::string first(1u << 20, 'x');
  const std::string second(16u << 20, 'y');
  const std::string body = "[\"" + first + "\",\"" + second + "\"]";
  const std::optional<json> fast = parse_json_fast(body);
  ASSERT_TRUE(fast.has_value());
  const auto& parsed = fast->at(0).get_ref<const std::string&>();
  EXPECT_TRUE(parsed == first);
  EXPECT_LT(parsed.capacity(), 2 * first.size());
  EXPECT_TRUE(fast->at(1).get_ref<const std::string&>() == second);
}

}  // namespace
}  // namespace quorvane::host
