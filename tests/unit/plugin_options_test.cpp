/*
 * Table-driven tests check how the dialog plugin's readers message_options, open_options and
 * save_options turn a page's JSON arguments into MessageOptions or ChooserOptions, or into the
 * error text the page sees. Each OptionsCase names an operation and JSON text. read_options parses
 * the text and picks the reader by comparing the operation with the command names. read_back then
 * flattens the Outcome into one line, either through described or with an "error: " prefix, and
 * that line must equal the expected string. A separate test passes megabyte-long text and
 * thousands of filters to show that nothing is truncated.
 */
#include "plugins/dialog/plugin_options.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quorvane::host::dialog {
namespace {

using nlohmann::json;

// Full command names: read_options dispatches on the first two, and every expected error quotes
// them, so changing one changes those expected strings.
constexpr const char* kMessage = "plugin:dialog|message";
constexpr const char* kOpen = "plugin:dialog|open";
constexpr const char* kSave = "plugin:dialog|save";

// Present text is wrapped in single quotes, so an empty string prints as '' and stays distinct
// from an absent one, which prints as a dash; "Saved" gives 'Saved'.
std::string shown(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

const char* kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return "info";
    case MessageKind::warning:
      return "warning";
    case MessageKind::error:
      return "error";
  }
  // Reached only when the enum holds a value that no case names, so the function returns a defined
  // string on every path.
  return "?";
}

const char* buttons_name(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::ok:
      return "ok";
    case MessageButtons::ok_cancel:
      return "ok_cancel";
    case MessageButtons::yes_no:
      return "yes_no";
  }
  return "?";
}

// The folder chooser prints as "folder", the first word of the expected line whenever directory is
// true.
const char* dialog_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::pick_folder:
      return "folder";
    case DialogKind::open_file:
      return "open";
    case DialogKind::save_file:
      return "save";
  }
  return "?";
}

// The options on one line, so a table can say what was read.
std::string described(const MessageOptions& options) {
  // Each member appears once in a fixed order, so a mismatch in a failing row points to the member
  // that was read wrongly.
  return "message=" + shown(options.message) + " title=" + shown(options.title) +
         " kind=" + kind_name(options.kind) + " buttons=" + buttons_name(options.buttons) +
         " ok=" + shown(options.ok_label) + " cancel=" + shown(options.cancel_label);
}

std::string described(const ChooserOptions& options) {
  std::string text = dialog_name(options.kind);
  if (options.multiple) text += " multiple";
  text += " title=" + shown(options.title) + " path=" + shown(options.default_path) + " filters=[";
  for (const FileFilter& filter : options.filters) {
    // A space separates filters but does not precede the first one, which is detected by the text
    // still ending in the opening bracket.
    if (text.back() != '[') text += " ";
    text += filter.name + ":";
    for (size_t i = 0; i < filter.extensions.size(); ++i) {
      // Commas go only between extensions, so a filter with none prints as its name and a colon,
      // as "All:" shows.
      text += (i ? "," : "") + filter.extensions[i];
    }
  }
  return text + "]";
}

// Serves both Outcome types, because overload resolution picks the message or chooser form of
// described from T.
template <class T>
std::string read_back(const Outcome<T>& outcome) {
  // On failure only the error text is kept, behind a prefix that no described line starts with, so
  // a success never matches an expected error.
  return outcome.ok() ? described(outcome.value()) : "error: " + outcome.error();
}

struct OptionsCase {
  const char* name;
  const char* operation;  // the operation name, as in the command
  const char* args;       // JSON text
  // The error form records what the page is told, with each key as the page spells it (okLabel,
  // not ok_label).
  std::string expected;   // described(...) or "error: <text the page sees>"
};

// Any operation other than the message and open names goes to save_options, and the Save suite
// depends on this fall-through.
std::string read_options(const OptionsCase& c) {
  // json::parse throws on malformed text, which would fail the row instead of giving an error
  // line, so every row uses well-formed JSON.
  const json args = json::parse(c.args);
  // The operation is passed to the reader as well, because its name appears in the errors the
  // reader returns.
  const std::string_view operation = c.operation;
  if (operation == kMessage) return read_back(message_options(args, operation));
  if (operation == kOpen) return read_back(open_options(args, operation));
  return read_back(save_options(args, operation));
}

// The Message, Open and Save suites share this fixture, and each suite supplies its own rows.
class PluginOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(PluginOptions, ReadsWhatThePageAsked) {
  EXPECT_EQ(read_options(GetParam()), GetParam().expected);
}

// Builds the exact error for the message command: the offending key in backticks, the command
// name, then the detail.
std::string message_error(const char* key, const char* detail) {
  return std::string("error: invalid args `") + key + "` for command `" + kMessage + "`: " + detail;
}

// Missing, null or non-object arguments all give this one error, as the rows that pass a list or a
// string show.
const std::string kMissingMessage =
    message_error("message", "command plugin:dialog|message missing required key message");

INSTANTIATE_TEST_SUITE_P(
    Message, PluginOptions,
    ::testing::Values(
        OptionsCase{"only_the_text", kMessage, R"({"message": "Saved"})",
                    "message='Saved' title=- kind=info buttons=ok ok=- cancel=-"},
        OptionsCase{"every_member", kMessage,
                    R"({"message": "Delete?", "title": "Notes", "kind": "warning",
                        "buttons": "yes_no", "okLabel": "_Delete", "cancelLabel": "_Keep"})",
                    "message='Delete?' title='Notes' kind=warning buttons=yes_no ok='_Delete' "
                    "cancel='_Keep'"},
        OptionsCase{"error_and_ok_cancel", kMessage,
                    R"({"message": "m", "kind": "error", "buttons": "ok_cancel"})",
                    "message='m' title=- kind=error buttons=ok_cancel ok=- cancel=-"},
        OptionsCase{"null_members_take_their_defaults", kMessage,
                    R"({"message": "m", "title": null, "kind": null, "buttons": null,
                        "okLabel": null, "cancelLabel": null})",
                    "message='m' title=- kind=info buttons=ok ok=- cancel=-"},
        OptionsCase{"other_members_are_ignored", kMessage,
                    R"({"message": "m", "icon": 3, "parent": {}})",
                    "message='m' title=- kind=info buttons=ok ok=- cancel=-"},
        OptionsCase{"empty_text_is_a_text", kMessage, R"({"message": ""})",
                    "message='' title=- kind=info buttons=ok ok=- cancel=-"},
        OptionsCase{"missing_text", kMessage, R"({"title": "t"})", kMissingMessage},
        OptionsCase{"null_text", kMessage, R"({"message": null})", kMissingMessage},
        OptionsCase{"arguments_a_list", kMessage, R"(["message"])", kMissingMessage},
        OptionsCase{"arguments_a_string", kMessage, R"("message")", kMissingMessage},
        OptionsCase{"text_a_number", kMessage, R"({"message": 7})",
                    message_error("message", "invalid type: integer, expected a string")},
        OptionsCase{"text_a_fraction", kMessage, R"({"message": 0.5})",
                    message_error("message", "invalid type: floating point, expected a string")},
        OptionsCase{"title_a_boolean", kMessage, R"({"message": "m", "title": true})",
                    message_error("title", "invalid type: boolean, expected a string")},
        OptionsCase{"label_a_list", kMessage, R"({"message": "m", "okLabel": ["OK"]})",
                    message_error("okLabel", "invalid type: sequence, expected a string")},
        OptionsCase{"label_an_object", kMessage, R"({"message": "m", "cancelLabel": {}})",
                    message_error("cancelLabel", "invalid type: map, expected a string")},
        OptionsCase{"kind_a_number", kMessage, R"({"message": "m", "kind": 1})",
                    message_error("kind", "invalid type: integer, expected a string")},
        OptionsCase{"kind_in_capitals", kMessage, R"({"message": "m", "kind": "Info"})",
                    message_error("kind",
                                  "unknown variant `Info`, expected one of `info`, `warning`, "
                                  "`error`")},
        OptionsCase{"buttons_misspelt", kMessage, R"({"message": "m", "buttons": "yes-no"})",
                    message_error("buttons",
                                  "unknown variant `yes-no`, expected one of `ok`, `ok_cancel`, "
                                  "`yes_no`")},
        OptionsCase{"buttons_empty", kMessage, R"({"message": "m", "buttons": ""})",
                    message_error("buttons",
                                  "unknown variant ``, expected one of `ok`, `ok_cancel`, "
                                  "`yes_no`")},
        // Members are read in order and the first bad one is the one named.
        OptionsCase{"first_bad_member_is_named", kMessage,
                    R"({"message": "m", "kind": "loud", "title": 5, "buttons": 1})",
                    message_error("title", "invalid type: integer, expected a string")},
        // Text goes to the box as the page wrote it: direction marks, emoji,
        // noncharacters and escaped NULs alike.
        OptionsCase{"odd_unicode_is_kept", kMessage,
                    R"({"message": "\u202Eevil\u202C 📎 \uFFFF", "title": "a\u0000b"})",
                    std::string("message='\u202E"
                                "evil\u202C 📎 \xEF\xBF\xBF' title='a") +
                        '\0' + "b' kind=info buttons=ok ok=- cancel=-"},
        OptionsCase{"odd_unicode_in_a_variant_is_quoted_back", kMessage,
                    R"({"message": "m", "kind": "\u202Einfo"})",
                    message_error("kind",
                                  "unknown variant `\u202Einfo`, expected one of `info`, "
                                  "`warning`, `error`")}),
    [](const auto& info) { return info.param.name; });

// Same format as message_error, but the operation is given, because open and save report errors in
// the same form.
std::string chooser_error(const char* operation, const char* key, const char* detail) {
  return std::string("error: invalid args `") + key + "` for command `" + operation +
         "`: " + detail;
}

// This single detail is reported for every malformed filter entry: a non-object entry, a missing
// extensions member, or a wrongly typed name or extension.
constexpr const char* kBadFilter = "a filter is {\"name\": string, \"extensions\": [string]}";

// Unlike the message reader, open accepts arguments that are not an object and returns all
// defaults. A true directory turns the chooser into a folder picker whose filters are still
// checked but then dropped.
INSTANTIATE_TEST_SUITE_P(
    Open, PluginOptions,
    ::testing::Values(
        OptionsCase{"nothing_asked", kOpen, "{}", "open title=- path=- filters=[]"},
        OptionsCase{"arguments_not_an_object", kOpen, "[1, 2]", "open title=- path=- filters=[]"},
        OptionsCase{"every_member", kOpen,
                    R"({"multiple": true, "title": "Pick", "defaultPath": "/tmp/a b",
                        "filters": [{"name": "Notes", "extensions": ["md", "table.md"]},
                                    {"name": "All", "extensions": []}]})",
                    "open multiple title='Pick' path='/tmp/a b' filters=[Notes:md,table.md All:]"},
        OptionsCase{"null_members_take_their_defaults", kOpen,
                    R"({"directory": null, "multiple": null, "title": null,
                        "defaultPath": null, "filters": null})",
                    "open title=- path=- filters=[]"},
        OptionsCase{"explicit_false", kOpen, R"({"directory": false, "multiple": false})",
                    "open title=- path=- filters=[]"},
        // A folder chooser shows folders only.
        OptionsCase{"folder_drops_the_filters", kOpen,
                    R"({"directory": true, "filters": [{"name": "N", "extensions": ["md"]}]})",
                    "folder title=- path=- filters=[]"},
        OptionsCase{"folder_still_refuses_bad_filters", kOpen,
                    R"({"directory": true, "filters": [{"name": "N"}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"directory_a_string", kOpen, R"({"directory": "yes"})",
                    chooser_error(kOpen, "directory", "invalid type: string, expected a boolean")},
        OptionsCase{"multiple_a_number", kOpen, R"({"multiple": 1})",
                    chooser_error(kOpen, "multiple", "invalid type: integer, expected a boolean")},
        OptionsCase{
            "path_a_number", kOpen, R"({"defaultPath": 2})",
            chooser_error(kOpen, "defaultPath", "invalid type: integer, expected a string")},
        OptionsCase{
            "filters_an_object", kOpen, R"({"filters": {"name": "N", "extensions": ["md"]}})",
            chooser_error(kOpen, "filters", "invalid type: map, expected a sequence of filters")},
        OptionsCase{"filters_a_string", kOpen, R"({"filters": "*.md"})",
                    chooser_error(kOpen, "filters",
                                  "invalid type: string, expected a sequence of filters")},
        OptionsCase{"filter_a_string", kOpen, R"({"filters": ["md"]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"filter_without_extensions", kOpen, R"({"filters": [{"name": "N"}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"filter_with_null_name", kOpen,
                    R"({"filters": [{"name": null, "extensions": ["md"]}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"filter_name_a_number", kOpen,
                    R"({"filters": [{"name": 1, "extensions": ["md"]}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"extensions_a_string", kOpen,
                    R"({"filters": [{"name": "N", "extensions": "md"}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"an_extension_a_number", kOpen,
                    R"({"filters": [{"name": "N", "extensions": ["md", 5]}]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"a_later_filter_bad", kOpen,
                    R"({"filters": [{"name": "N", "extensions": ["md"]}, null]})",
                    chooser_error(kOpen, "filters", kBadFilter)},
        OptionsCase{"odd_unicode_is_kept", kOpen,
                    R"({"defaultPath": "/tmp/\u00e9t\u00e9/\uD83D\uDCCE",
                        "filters": [{"name": "\u202Ecod.exe", "extensions": ["\u00e9"]}]})",
                    "open title=- path='/tmp/\u00e9t\u00e9/📎' filters=[\u202E"
                    "cod.exe:\u00e9]"}),
    [](const auto& info) { return info.param.name; });

// Save does not read directory or multiple, so true values still give a plain save chooser. Type
// errors name the save command.
INSTANTIATE_TEST_SUITE_P(
    Save, PluginOptions,
    ::testing::Values(
        OptionsCase{"nothing_asked", kSave, "{}", "save title=- path=- filters=[]"},
        // A save dialog is never a folder chooser nor picks many.
        OptionsCase{"folder_and_many_are_not_save_options", kSave,
                    R"({"directory": true, "multiple": true, "title": "Export"})",
                    "save title='Export' path=- filters=[]"},
        OptionsCase{"every_member", kSave,
                    R"({"title": "Export", "defaultPath": "notes.md",
                        "filters": [{"name": "Notes", "extensions": ["md"]}]})",
                    "save title='Export' path='notes.md' filters=[Notes:md]"},
        OptionsCase{"title_a_list", kSave, R"({"title": []})",
                    chooser_error(kSave, "title", "invalid type: sequence, expected a string")},
        OptionsCase{"filters_a_number", kSave, R"({"filters": 3})",
                    chooser_error(kSave, "filters",
                                  "invalid type: integer, expected a sequence of filters")}),
    [](const auto& info) { return info.param.name; });

// Nothing is cut short or capped: a long text and many filters come through
// whole (the page is the program's own, and GTK shows what it is given).
TEST(PluginOptionsSize, LargeOptionsComeThroughWhole) {
  // A string of 1 << 20 = 1048576 characters serves as message, title and default path.
  const std::string text(1 << 20, 'x');
  json filters = json::array();
  // 2000 filters, each with a short extension and a 64-character one cut from the long text, check
  // that long lists arrive intact.
  for (int i = 0; i < 2000; ++i) {
    filters.push_back(
        {{"name", "n" + std::to_string(i)}, {"extensions", {"e", text.substr(0, 64)}}});
  }
  // The braced list builds a JSON object directly, so nothing here is parsed from text.
  const auto message = message_options({{"message", text}, {"title", text}}, kMessage);
  // ASSERT ends the test before value() could be used on a failed outcome, and the streamed error
  // explains why it failed.
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message.value().message, text);
  EXPECT_EQ(message.value().title, text);

  const auto chooser = open_options({{"defaultPath", text}, {"filters", filters}}, kOpen);
  ASSERT_TRUE(chooser.ok()) << chooser.error();
  EXPECT_EQ(chooser.value().default_path, text);
  // The count is checked first and then the last element; with i running from 0 to 1999, the last
  // name is "n1999".
  ASSERT_EQ(chooser.value().filters.size(), 2000u);
  EXPECT_EQ(chooser.value().filters.back(), (FileFilter{"n1999", {"e", text.substr(0, 64)}}));
}

}  // namespace
}  // namespace quorvane::host::dialog
