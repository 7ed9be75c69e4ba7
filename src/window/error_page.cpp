/*
 * Escapes text for HTML and fills the embedded template's @HEADING@, @MESSAGE@ and @ADDRESS@ marks
 * with escaped values, in a single left-to-right scan.
 */
#include "window/error_page.hpp"

#include <initializer_list>
#include <utility>

namespace quorvane::embedded {
extern const std::string_view error_page_html;
}

namespace quorvane::host {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        // A NUL becomes U+FFFD, the replacement character, written as UTF-8.
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string render_error_page(const ErrorPageText& text) {
  const std::initializer_list<std::pair<std::string_view, std::string_view>> fields = {
      {"@HEADING@", text.heading}, {"@MESSAGE@", text.message}, {"@ADDRESS@", text.address}};
  // One pass over the template: a value that holds a mark stays as it is.
  const std::string_view page = embedded::error_page_html;
  std::string out;
  // The extra room is for the inserted values and their escapes, so short values cause no
  // reallocation.
  out.reserve(page.size() + 256);
  size_t at = 0;
  while (true) {
    // Each '@' either starts a known mark, which is replaced and skipped whole, or is copied alone
    // with scanning resumed one byte past it: "a@b" stays "a@b".
    const size_t mark = page.find('@', at);
    if (mark == std::string_view::npos) {
      out.append(page.substr(at));
      break;
    }
    out.append(page.substr(at, mark - at));
    at = mark + 1;
    bool replaced = false;
    for (const auto& [name, value] : fields) {
      // Matched against the template from the '@' on, never against inserted text.
      if (page.substr(mark).starts_with(name)) {
        out.append(escape_html(value));
        at = mark + name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back('@');
  }
  return out;
}

}  // namespace quorvane::host
