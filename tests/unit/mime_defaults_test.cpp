// The defaults file as associate_files leaves it, from a table of the files it
// may find: every line it does not need to change stays as it was.

#include "file_associations/mime_defaults.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::desktop {
namespace {

// The types handled, in the order their keys are written when they are added.
constexpr std::string_view kTypes[] = {"text/markdown", "text/plain"};
// Our desktop id; lines the edit writes end it with ';'.
constexpr std::string_view kOurs = "ours.desktop";

// before is the file as found and after is the exact text expected; PrintTo makes gtest print only
// the name instead of both texts.
struct DefaultsCase {
  const char* name;
  std::string before;
  // Compared as whole text, so blank lines, line endings and key order all count.
  std::string after;
  friend void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }
};

class DefaultsEdit : public ::testing::TestWithParam<DefaultsCase> {};

// The edit must be idempotent: running it on its own output returns the same text, so repeated
// runs never pile up lines.
TEST_P(DefaultsEdit, SetsOurEntryAndKeepsEveryOtherLine) {
  // Works on text alone: the whole file goes in as a string, and the edited file comes out as one.
  const std::string once = with_default_application(GetParam().before, kOurs, kTypes);
  EXPECT_EQ(once, GetParam().after);
  EXPECT_EQ(with_default_application(once, kOurs, kTypes), once) << "a second run changed it";
}

// What a file without either group gains: Default Applications, a blank line, then Added
// Associations, each listing the types in kTypes order.
const std::string kOurGroups =
    "[Default Applications]\n"
    "text/markdown=ours.desktop;\n"
    "text/plain=ours.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "text/markdown=ours.desktop;\n"
    "text/plain=ours.desktop;\n";

// Appended alone when the file already has a Default Applications group, which the edit fills in
// place.
const std::string kAddedGroup =
    "[Added Associations]\n"
    "text/markdown=ours.desktop;\n"
    "text/plain=ours.desktop;\n";

// Missing keys go after the last key of the first group of that name, and missing groups go at the
// end of the file after a blank line; new lines copy the file's \r\n endings. In the duplicates
// case, the first Default Applications gets ours for both types and later keys for those types are
// removed, while the first Added Associations lists ours, then vim and gedit once each. In Removed
// Associations, our types lose ours, and a line left empty is dropped; unreadable lines are kept
// behind a '#'.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsEdit,
    ::testing::Values(
        DefaultsCase{"empty", "", kOurGroups},
        DefaultsCase{"only_a_comment", "# mine\n", "# mine\n\n" + kOurGroups},
        DefaultsCase{"only_other_groups", "[Other Group]\nkey=value\n\n# keep\n[More]\nx=y\n",
                     "[Other Group]\nkey=value\n\n# keep\n[More]\nx=y\n\n" + kOurGroups},
        DefaultsCase{"defaults_for_other_types",
                     "[Default Applications]\ntext/html=firefox.desktop\n\n# end\n",
                     "[Default Applications]\ntext/html=firefox.desktop\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n\n# end\n\n" +
                         kAddedGroup},
        DefaultsCase{"our_types_set_to_another_program",
                     "[Default Applications]\ntext/plain=vim.desktop\ntext/csv=lo.desktop\n"
                     "text/markdown=typora.desktop;\n",
                     "[Default Applications]\ntext/plain=ours.desktop;\ntext/csv=lo.desktop\n"
                     "text/markdown=ours.desktop;\n\n" +
                         kAddedGroup},
        // Each reader would take another line: only ours is left, in the first.
        DefaultsCase{"duplicate_groups_and_keys",
                     "[Default Applications]\ntext/plain=vim.desktop\ntext/plain=gedit.desktop\n"
                     "[Added Associations]\ntext/plain=vim.desktop;\n"
                     "[Default Applications]\ntext/markdown=typora.desktop\nimage/png=eog.desktop\n"
                     "[Added Associations]\ntext/plain=gedit.desktop;ours.desktop;\n",
                     "[Default Applications]\ntext/plain=ours.desktop;\n"
                     "text/markdown=ours.desktop;\n"
                     "[Added Associations]\ntext/plain=ours.desktop;vim.desktop;gedit.desktop;\n"
                     "text/markdown=ours.desktop;\n"
                     "[Default Applications]\nimage/png=eog.desktop\n"
                     "[Added Associations]\n"},
        DefaultsCase{"added_associations_keep_the_others_after_ours",
                     "[Added Associations]\ntext/markdown=a.desktop;ours.desktop;b.desktop;\n",
                     "[Added Associations]\ntext/markdown=ours.desktop;a.desktop;b.desktop;\n"
                     "text/plain=ours.desktop;\n\n[Default Applications]\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n"},
        // GLib drops a whole list for one escape it does not know.
        DefaultsCase{"added_id_with_a_backslash_goes",
                     "[Added Associations]\ntext/plain=a\\u.desktop;b.desktop;\n",
                     "[Added Associations]\ntext/plain=ours.desktop;b.desktop;\n"
                     "text/markdown=ours.desktop;\n\n[Default Applications]\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n"},
        DefaultsCase{
            "removed_associations_naming_us",
            "[Removed Associations]\ntext/plain=ours.desktop;vim.desktop;\n"
            "text/markdown=ours.desktop\ntext/html=ours.desktop;\n",
            "[Removed Associations]\ntext/plain=vim.desktop;\ntext/html=ours.desktop;\n\n" +
                kOurGroups},
        DefaultsCase{"spaces_around_the_equals_sign",
                     "[Default Applications]\ntext/plain = vim.desktop\n",
                     "[Default Applications]\ntext/plain=ours.desktop;\n"
                     "text/markdown=ours.desktop;\n\n" +
                         kAddedGroup},
        DefaultsCase{"localised_key_is_another_key",
                     "[Default Applications]\ntext/plain[fr]=vim.desktop\n",
                     "[Default Applications]\ntext/plain[fr]=vim.desktop\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n\n" +
                         kAddedGroup},
        DefaultsCase{"no_final_line_feed", "[Default Applications]\ntext/html=firefox.desktop",
                     "[Default Applications]\ntext/html=firefox.desktop\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n\n" +
                         kAddedGroup},
        DefaultsCase{"carriage_returns",
                     "[Default Applications]\r\ntext/plain=vim.desktop\r\ntext/html=ff.desktop\r\n",
                     "[Default Applications]\r\ntext/plain=ours.desktop;\r\n"
                     "text/html=ff.desktop\r\ntext/markdown=ours.desktop;\r\n\r\n"
                     "[Added Associations]\r\ntext/markdown=ours.desktop;\r\n"
                     "text/plain=ours.desktop;\r\n"},
        // The readers know a header only at the start of a line.
        DefaultsCase{"indented_header", "  [Default Applications]  \ntext/plain=vim.desktop\n",
                     "[Default Applications]\ntext/plain=ours.desktop;\n"
                     "text/markdown=ours.desktop;\n\n" +
                         kAddedGroup},
        // GLib reads none of a file with a byte-order mark or a line that is
        // no group, key, comment or blank line.
        DefaultsCase{"byte_order_mark", "\xEF\xBB\xBF# mine\n", "# mine\n\n" + kOurGroups},
        DefaultsCase{"unreadable_lines_kept_as_comments",
                     "stray=before any group\n[Default Applications]\nnot a key\n[bad] x\n"
                     "=no key\nbad[key=1\nspace [fr]=1\n[]\ntext/html=ff.desktop\n",
                     "#stray=before any group\n[Default Applications]\n#not a key\n#[bad] x\n"
                     "#=no key\n#bad[key=1\n#space [fr]=1\n#[]\ntext/html=ff.desktop\n"
                     "text/markdown=ours.desktop;\ntext/plain=ours.desktop;\n\n" +
                         kAddedGroup},
        // GLib refuses a first group that names another encoding.
        DefaultsCase{"encoding_other_than_utf8", "[Desktop]\nEncoding=Latin1\n",
                     "[Desktop]\n#Encoding=Latin1\n\n" + kOurGroups},
        DefaultsCase{"encoding_in_the_first_groups_second_part",
                     "[Desktop]\nx=1\n[More]\n[Desktop]\nEncoding=Latin1\n",
                     "[Desktop]\nx=1\n[More]\n[Desktop]\n#Encoding=Latin1\n\n" + kOurGroups},
        DefaultsCase{"encoding_utf8", "[Desktop]\nEncoding=utf-8\n[More]\nEncoding=Latin1\n",
                     "[Desktop]\nEncoding=utf-8\n[More]\nEncoding=Latin1\n\n" + kOurGroups},
        DefaultsCase{"already_done", kOurGroups, kOurGroups}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::desktop
