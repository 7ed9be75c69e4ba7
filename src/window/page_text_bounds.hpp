#pragma once
// How much of a page's text may reach a native widget. GTK lays a label's
// whole text out before it shows, on the user-interface thread: a page that
// puts 16 Mi characters in an alert, a title attribute or a <select>'s
// options kept the whole program busy for most of a minute, closing
// included. Every widget that shows a page's text takes it through here,
// cut to what a person can read in it. Pure: the GTK code hands the text in.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane::host {

// Where a page's text is shown.
enum class PageText {
  dialog_message,      // alert, confirm and prompt
  prompt_answer,       // the answer a prompt proposes, in its entry
  tooltip,             // the title of what the pointer is over
  option_label,        // one entry of a <select>'s list
  window_title,        // a popup window's title (its document.title)
  realm,               // what a server calls the area it asks a password for
  notification_title,  // a web notification, as the desktop shows it
  notification_body,
  site,  // the origin a question names: cut at its start, so that the end shows
};

struct TextBound {
  size_t characters;      // at most this many, the ellipsis included (at least 2)
  size_t rows = 1;        // 1: one line, its line breaks become spaces
  size_t columns = 0;     // where the widget wraps: a longer line takes more rows
  bool keep_end = false;  // cut at the start ("https://…example.com"), not the end
};

TextBound text_bound(PageText kind);

// `text` within `bound`, cut at a character boundary, with "…" where
// something was left out. Ill-formed UTF-8 in what is kept becomes U+FFFD;
// control characters become spaces (line breaks and tabs stay in texts of
// several rows; CR LF is one break). Reads little more of `text` than it
// keeps, so a text of any length costs what its bound costs.
std::string bound_text(std::string_view text, const TextBound& bound);

inline std::string bound_page_text(std::string_view text, PageText kind) {
  return bound_text(text, text_bound(kind));
}

// A file input's accept list: how many of its types become the file
// chooser's filter, and how long one may be. A list longer than that is
// not a filter anyone can use; the chooser then shows every file.
inline constexpr size_t kMostAcceptedFileTypes = 100;
inline constexpr size_t kLongestAcceptedFileType = 100;

}  // namespace quorvane::host
