/*
 * Checks the desktop entry text written for the program and the quoting of its path in the Exec
 * key. desktop_entry_text builds eight fixed lines and puts quote_exec_program's result before the
 * %f file field code. quote_exec_program follows the Desktop Entry Specification. A path holding a
 * reserved character goes in double quotes, with double quote, backtick, dollar and backslash
 * escaped by a backslash, and every percent sign is doubled. The result is then escaped as a
 * string value, which doubles backslashes and writes line feed, tab and carriage return as
 * backslash sequences.
 */
#include "file_associations/desktop_entry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::desktop {
namespace {

TEST(DesktopEntryText, IsTheEightLinesWithAnOrdinaryPathUnquoted) {
  EXPECT_EQ(desktop_entry_text("/usr/bin/quorvane-organizer"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quorvane Ledgix\n"
            "Exec=/usr/bin/quorvane-organizer %f\n"
            "MimeType=text/markdown;text/plain;\n"
            "Terminal=false\n"
            "Categories=Utility;Spreadsheet;\n"
            "Icon=quorvane-ledgix\n");
}

TEST(DesktopEntryText, KeepsTheFileFieldCodeOutsideTheQuotes) {
  const std::string entry = desktop_entry_text("/opt/my apps/q");
  // The quotes close before %f, so launchers still see the field code as a separate argument.
  EXPECT_NE(entry.find("\nExec=\"/opt/my apps/q\" %f\nMimeType="), std::string::npos) << entry;
}

TEST(DesktopEntryText, FallbackProgramNameIsLeftBare) {
  EXPECT_NE(desktop_entry_text("quorvane-ledgix").find("\nExec=quorvane-ledgix %f\n"),
            std::string::npos);
}

struct QuoteCase {
  const char* name;
  std::string program;
  std::string expected;  // as it stands in the file after "Exec="
};

// Lets test output show a row by its name instead of its raw fields.
void PrintTo(const QuoteCase& row, std::ostream* out) { *out << row.name; }

class ExecQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuoting, WritesWhatLaunchersReadBackAsThePath) {
  EXPECT_EQ(quote_exec_program(GetParam().program), GetParam().expected);
}

// Non-ASCII letters and the replacement character need no quotes; a single quote forces quotes but
// gets no backslash; a percent sign is doubled without forcing quotes. For example, a backslash
// before a dollar becomes three backslashes and the dollar after quoting, and the string escape
// then doubles these to six.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecQuoting,
    ::testing::Values(
        QuoteCase{"plain", "/usr/bin/quorvane-organizer", "/usr/bin/quorvane-organizer"},
        QuoteCase{"unreserved_punctuation", "/opt/a-b_c.d,e+f:g@h!i[j]k{l}^m=n",
                  "/opt/a-b_c.d,e+f:g@h!i[j]k{l}^m=n"},
        QuoteCase{"non_ascii", "/opt/Éléments/記録", "/opt/Éléments/記録"},
        QuoteCase{"replacement_character", "/opt/\xEF\xBF\xBD/q", "/opt/\xEF\xBF\xBD/q"},
        QuoteCase{"space", "/opt/my apps/q", R"("/opt/my apps/q")"},
        QuoteCase{"non_ascii_and_space", "/opt/Mes éléments/q", R"("/opt/Mes éléments/q")"},
        // Inside the quotes `"`, `` ` ``, `$`, `\` get a backslash; the string
        // escape then doubles every backslash.
        QuoteCase{"double_quote", R"(/opt/a"b)", R"("/opt/a\\"b")"},
        QuoteCase{"backtick", "/opt/a`b", R"("/opt/a\\`b")"},
        QuoteCase{"dollar", "/opt/$HOME/q", R"("/opt/\\$HOME/q")"},
        QuoteCase{"backslash", R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        QuoteCase{"backslash_before_dollar", R"(/opt/a\$b)", R"("/opt/a\\\\\\$b")"},
        QuoteCase{"single_quote", "/opt/it's/q", R"("/opt/it's/q")"},
        QuoteCase{"percent", "/opt/100%/q", "/opt/100%%/q"},
        QuoteCase{"percent_like_field_code", "/opt/%f", "/opt/%%f"},
        QuoteCase{"percent_and_space", "/opt/100% sure/q", R"("/opt/100%% sure/q")"},
        QuoteCase{"line_feed", "/opt/a\nb", R"("/opt/a\nb")"},
        QuoteCase{"tab", "/opt/a\tb", R"("/opt/a\tb")"},
        QuoteCase{"carriage_return", "/opt/a\rb", R"("/opt/a\rb")"},
        QuoteCase{"everything", "/opt/x y\"`$\\%é", R"("/opt/x y\\"\\`\\$\\\\%%é")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every character the command-line syntax reserves forces the quotes, alone
// and with nothing else to escape.
class ReservedCharacter : public ::testing::TestWithParam<char> {};

TEST_P(ReservedCharacter, PutsThePathInDoubleQuotes) {
  const std::string program = std::string("/opt/a") + GetParam() + "b";
  const std::string quoted = quote_exec_program(program);
  // At least two characters, so the first and last checked below are distinct quote marks.
  ASSERT_GE(quoted.size(), 2u);
  EXPECT_EQ(quoted.front(), '"') << quoted;
  EXPECT_EQ(quoted.back(), '"') << quoted;
}

// Tests are named by character code, since characters such as space or quote are not allowed in a
// test name.
INSTANTIATE_TEST_SUITE_P(Cases, ReservedCharacter,
                         ::testing::Values(' ', '\t', '\n', '"', '\'', '\\', '>', '<', '~', '|',
                                           '&', ';', '$', '*', '?', '#', '(', ')', '`'),
                         [](const auto& info) { return std::to_string(int(info.param)); });

}  // namespace
}  // namespace quorvane::desktop
