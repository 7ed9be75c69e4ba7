#pragma once
// The desktop entry that makes our program the handler of .md and .txt files,
// built as text so it can be checked without touching the user's files.

#include <string>
#include <string_view>

namespace quorvane::desktop {

inline constexpr std::string_view kEntryFileName = "quorvane-ledgix.desktop";

// The MIME types in the order the entry and the defaults list name them:
// .md files are text/markdown and .txt files text/plain in shared-mime-info.
inline constexpr std::string_view kMimeTypes[] = {"text/markdown", "text/plain"};

// The program part of an Exec= value. An ordinary path comes back unchanged;
// one holding a character the command-line syntax reserves is put in double
// quotes with `"`, `` ` ``, `$` and `\` backslash-escaped. Then the string-value
// escapes apply (a backslash is written twice, a line feed as "\n", ...) and a
// literal `%` becomes `%%`, so launchers pass the exact path back.
std::string quote_exec_program(std::string_view program);

// The eight-line entry text, each line ending with a line feed, whose Exec
// line starts `executable` with the one local file the desktop passes.
std::string desktop_entry_text(std::string_view executable);

}  // namespace quorvane::desktop
