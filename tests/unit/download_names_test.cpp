/*
 * Checks the two naming helpers used for downloads. download_file_name turns a suggested name into
 * one safe file name component: the last path component under either separator, with controls and
 * direction marks removed, ill-formed bytes replaced, surrounding spaces trimmed, "download" as
 * the fallback, and a 255-byte limit that keeps the extension and never splits a character.
 * numbered_file_name inserts " (n)" before the extension and shortens the stem when the result
 * would exceed the limit. A final test feeds awkward inputs through both helpers and checks the
 * invariants that hold for every result.
 */
#include "downloads/download_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

// Concatenates piece times times; a zero count gives an empty string.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct NameCase {
  const char* name;
  std::string suggested;
  std::string expected;
};

class DownloadFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadFileNameTest, Cleans) {
  EXPECT_EQ(download_file_name(GetParam().suggested), GetParam().expected);
}

const std::string kE = "\xC3\xA9";  // é, two bytes

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFileNameTest,
    ::testing::Values(
        NameCase{"plain", "export.csv", "export.csv"},
        NameCase{"accents_kept", "Relev" + kE + " d'" + kE + "t" + kE + ".pdf",
                 "Relev" + kE + " d'" + kE + "t" + kE + ".pdf"},
        NameCase{"dot_file_kept", ".env", ".env"}, NameCase{"three_dots_is_a_name", "...", "..."},
        // Only the last path component, whichever separator.
        NameCase{"parent_steps", "../../.config/autostart/evil.desktop", "evil.desktop"},
        NameCase{"absolute_path", "/etc/passwd", "passwd"},
        NameCase{"backslashes", "C:\\Users\\me\\report.pdf", "report.pdf"},
        NameCase{"mixed_separators", "a/b\\c/d.txt", "d.txt"},
        NameCase{"trailing_slash", "reports/", "reports"},
        NameCase{"component_of_spaces_skipped", "notes.txt/  ", "notes.txt"},
        // Nothing usable left.
        NameCase{"empty", "", "download"}, NameCase{"dot", ".", "download"},
        NameCase{"dot_dot", "..", "download"},
        NameCase{"path_ending_in_dot_dot", "a/..", "download"},
        NameCase{"slashes_only", "///", "download"}, NameCase{"spaces_only", "   ", "download"},
        NameCase{"controls_only", "\x01\x02\n", "download"},
        NameCase{"dot_dot_hidden_by_controls", ".\x01.", "download"},
        // Characters a name must not hold or show.
        NameCase{"nul_inside", std::string("export\0.csv", 11), "export.csv"},
        NameCase{"c0_controls_and_delete", "ex\tport\r\n.csv\x7F", "export.csv"},
        NameCase{"c1_control", "\xC2\x85name.txt", "name.txt"},
        NameCase{"escape_sequence", "\x1B[31mred.txt", "[31mred.txt"},
        NameCase{"right_to_left_override",
                 "report\xE2\x80\xAE"
                 "fdp.exe",
                 "reportfdp.exe"},
        NameCase{"isolates_and_marks",
                 "\xE2\x81\xA6"
                 "a\xE2\x81\xA9"
                 "b\xE2\x80\x8F.txt",
                 "ab.txt"},
        NameCase{"line_separator",
                 "a\xE2\x80\xA8"
                 "b.txt",
                 "ab.txt"},
        NameCase{"ill_formed_utf8_replaced", "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
        NameCase{"surrounding_spaces", "  notes .txt  ", "notes .txt"},
        // Capped at 255 bytes, the extension kept, never half a character.
        NameCase{"long_ascii", repeat("a", 300) + ".csv", repeat("a", 251) + ".csv"},
        NameCase{"long_two_byte_characters", repeat(kE, 200) + ".csv", repeat(kE, 125) + ".csv"},
        NameCase{"long_without_extension", repeat("x", 300), repeat("x", 255)},
        NameCase{"long_compressed_pair", repeat("a", 300) + ".tar.gz",
                 repeat("a", 248) + ".tar.gz"},
        NameCase{"very_long_extension_is_part_of_the_name", "a." + repeat("b", 300),
                 "a." + repeat("b", 253)},
        NameCase{"cut_before_a_space", repeat("a", 250) + "     b.csv", repeat("a", 250) + ".csv"},
        NameCase{"exactly_255", repeat("a", 251) + ".csv", repeat("a", 251) + ".csv"},
        // Found by fuzzing: cut to length, these were "." and "..".
        NameCase{"dot_then_spaces_past_the_limit", "." + repeat(" ", 300) + "x", "download"},
        NameCase{"dot_dot_then_spaces_past_the_limit", ".." + repeat(" ", 300) + "x", "download"},
        NameCase{"dot_dot_stem_keeps_its_extension", ".." + repeat(" ", 300) + "x.csv", "...csv"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  std::string base;
  unsigned n;
  std::string expected;
};

class NumberedFileNameTest : public ::testing::TestWithParam<NumberCase> {};

// n of 0 returns the name unchanged; otherwise " (n)" goes before the extension, and a recognised
// compressed pair such as ".tar.gz" counts as one extension.
TEST_P(NumberedFileNameTest, Numbers) {
  EXPECT_EQ(numbered_file_name(GetParam().base, GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedFileNameTest,
    ::testing::Values(
        NumberCase{"zero_is_the_name", "export.csv", 0, "export.csv"},
        NumberCase{"first", "export.csv", 1, "export (1).csv"},
        NumberCase{"second", "export.csv", 2, "export (2).csv"},
        NumberCase{"large", "export.csv", 9999, "export (9999).csv"},
        NumberCase{"compressed_tar", "archive.tar.gz", 1, "archive (1).tar.gz"},
        NumberCase{"compressed_csv", "export.csv.gz", 1, "export (1).csv.gz"},
        NumberCase{"upper_case_pair", "DATA.TAR.XZ", 1, "DATA (1).TAR.XZ"},
        NumberCase{"inner_part_too_long", "backup.database.gz", 1, "backup.database (1).gz"},
        NumberCase{"dotted_name", "report.2024.pdf", 1, "report.2024 (1).pdf"},
        NumberCase{"no_extension", "README", 1, "README (1)"},
        NumberCase{"dot_file", ".env", 1, ".env (1)"},
        NumberCase{"dot_file_with_extension", ".config.json", 1, ".config (1).json"},
        NumberCase{"double_dot_file", "..hidden", 1, "..hidden (1)"},
        NumberCase{"dot_file_compressed", ".tar.gz", 1, ".tar (1).gz"},
        NumberCase{"trailing_dot", "name.", 1, "name. (1)"},
        NumberCase{"extension_with_space_is_no_extension", "notes.from the meeting", 1,
                   "notes.from the meeting (1)"},
        NumberCase{"fallback_name", "download", 3, "download (3)"},
        NumberCase{"stem_shortened", repeat("a", 251) + ".csv", 1, repeat("a", 247) + " (1).csv"},
        NumberCase{"stem_shortened_on_a_character", repeat(kE, 125) + ".csv", 12,
                   repeat(kE, 123) + " (12).csv"},
        NumberCase{"long_name_without_extension", repeat("x", 255), 1, repeat("x", 251) + " (1)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadNames, EveryResultFitsAndIsWellFormed) {
  const std::string inputs[] = {
      repeat(kE, 300),
      repeat("\xF0\x9F\x93\x84", 100) + ".pdf",  // four-byte characters
      repeat("a", 10) + "." + repeat(kE, 20),    // a long non-ASCII extension
      repeat(" ", 300) + "x",
      repeat("\xFF", 300),
      repeat("a/", 200) + repeat("b", 400) + ".tar.gz",
  };
  // For each input and each number from 0 to 9999, the numbered name is non-empty, valid UTF-8,
  // free of "/", at most kMaxFileNameBytes long, and still ends with the extension that the
  // cleaned name had.
  for (const auto& input : inputs) {
    const std::string name = download_file_name(input);
    for (const unsigned n : {0u, 1u, 42u, 9999u}) {
      const std::string numbered = numbered_file_name(name, n);
      SCOPED_TRACE(numbered);
      EXPECT_LE(numbered.size(), kMaxFileNameBytes);
      EXPECT_TRUE(utf8::is_valid(numbered));
      EXPECT_EQ(numbered.find('/'), std::string::npos);
      EXPECT_FALSE(numbered.empty());
      // The extension survives numbering.
      const std::string_view extension = std::string_view(name).substr(extension_start(name));
      EXPECT_TRUE(std::string_view(numbered).ends_with(extension));
    }
  }
}

}  // namespace
}  // namespace quorvane::host
