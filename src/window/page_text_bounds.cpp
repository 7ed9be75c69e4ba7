#include "window/page_text_bounds.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One character of the text: its bytes, and what it is.
struct Character {
  size_t size;          // bytes it takes in the text
  char32_t code;        // U+FFFD for an ill-formed sequence
  std::string_view as;  // what it becomes in the bounded text
};

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

Character read_at(std::string_view text, size_t at) {
  const long length = utf8::sequence_length(text, at);
  if (length < 0) return {static_cast<size_t>(-length), 0xFFFD, kReplacement};
  const auto size = static_cast<size_t>(length);
  const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(text[i])); };
  char32_t code = size == 1 ? byte(at) : byte(at) & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
  return {size, code, text.substr(at, size)};
}

// Appends characters while they fit; `full()` once one did not.
class Writer {
 public:
  explicit Writer(const TextBound& bound) : bound_(bound) {}

  // False, and nothing written, when `c` does not fit.
  bool add(Character c) {
    const bool several_rows = bound_.rows > 1;
    if (c.code == '\n' && several_rows) {
      if (row_ == bound_.rows) return false;
      ++row_;
      column_ = 0;
    } else {
      if (several_rows && bound_.columns > 0 && column_ == bound_.columns) {
        if (row_ == bound_.rows) return false;
        ++row_;
        column_ = 0;
      }
      ++column_;
      if (is_control(c.code) && !(several_rows && c.code == '\t')) c.as = " ";
    }
    if (count_ == bound_.characters) return false;
    // The last character that leaves room for an ellipsis.
    if (count_ + 1 == bound_.characters) size_before_last_ = text_.size();
    text_.append(c.code == '\n' && several_rows ? "\n" : c.as);
    ++count_;
    return true;
  }

  // The text so far, cut to leave room for "…" at the end.
  std::string cut() && {
    if (count_ == bound_.characters) text_.resize(size_before_last_);
    // An ellipsis after white space would stand alone.
    while (!text_.empty() && (text_.back() == ' ' || text_.back() == '\n' || text_.back() == '\t'))
      text_.pop_back();
    text_.append(kEllipsis);
    return std::move(text_);
  }

  std::string whole() && { return std::move(text_); }

 private:
  const TextBound bound_;
  std::string text_;
  size_t count_ = 0;
  size_t row_ = 1;
  size_t column_ = 0;
  size_t size_before_last_ = 0;
};

// Reads forward from `at` into `writer`; true when the whole rest fitted.
bool write_from(std::string_view text, size_t at, Writer& writer) {
  while (at < text.size()) {
    Character c = read_at(text, at);
    // CR LF is one line break; a CR alone is one too.
    if (c.code == '\r') {
      if (at + 1 < text.size() && text[at + 1] == '\n') {
        at += 1;
        continue;
      }
      c = {1, '\n', "\n"};
    }
    if (!writer.add(c)) return false;
    at += c.size;
  }
  return true;
}

// The last characters of `text` after `floor`, up to `limit` of them:
// where they start, and how many there are.
struct Tail {
  size_t start;
  size_t count;
};

Tail last_characters(std::string_view text, size_t floor, size_t limit) {
  size_t at = text.size();
  size_t count = 0;
  while (count < limit && at > floor) {
    --at;
    // Back over continuation bytes to the character's first, three at most.
    for (int k = 0; k < 3 && at > floor && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80; ++k)
      --at;
    ++count;
  }
  return {at, count};
}

std::string one_line(std::string_view text, size_t characters) {
  Writer writer(TextBound{.characters = characters});
  write_from(text, 0, writer);
  return std::move(writer).whole();
}

// A site's origin keeps its scheme and the end of its host, which says
// whose it is: "https://…accounts.example.com", never "https://accounts.ex…".
std::string keep_end(std::string_view text, const TextBound& bound) {
  if (last_characters(text, 0, bound.characters + 1).count <= bound.characters) {
    return one_line(text, bound.characters);
  }
  const size_t scheme_end = text.substr(0, 32).find("://");
  const size_t prefix = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const size_t room = bound.characters > prefix + 2 ? bound.characters - prefix - 1 : 1;
  const Tail tail = last_characters(text, prefix, room);
  return one_line(text.substr(0, prefix), prefix) + std::string(kEllipsis) +
         one_line(text.substr(tail.start), room);
}

}  // namespace

TextBound text_bound(PageText kind) {
  switch (kind) {
    // As browsers bound their dialogs: 32 rows of 132 characters.
    case PageText::dialog_message:
      return {.characters = 32 * 132, .rows = 32, .columns = 132};
    case PageText::prompt_answer:
      return {.characters = 2000};
    case PageText::tooltip:
      return {.characters = 20 * 80, .rows = 20, .columns = 80};
    case PageText::notification_body:
      return {.characters = 16 * 80, .rows = 16, .columns = 80};
    case PageText::option_label:
    case PageText::window_title:
    case PageText::realm:
    case PageText::notification_title:
      return {.characters = 200};
    case PageText::site:
      return {.characters = 120, .keep_end = true};
  }
  return {.characters = 200};
}

std::string bound_text(std::string_view text, const TextBound& bound) {
  if (bound.keep_end) return keep_end(text, bound);
  Writer writer(bound);
  if (write_from(text, 0, writer)) return std::move(writer).whole();
  return std::move(writer).cut();
}

}  // namespace quorvane::host
