#include "bridge/json_args.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

// The parser recurses once a level; deeper text goes to nlohmann, whose
// parser keeps its own stack.
constexpr int kMaxDepth = 512;

// Arguments nested deeper than this reach no command: handlers copy and
// print their arguments by recursion, once a level, and a worker thread's
// stack ends a few tens of thousands of levels down.
constexpr int kMaxArgumentDepth = 10000;

// Once a string's value passes this size, room for all of it is reserved, so
// that a large value is copied once, not again at each doubling.
constexpr size_t kReserveAfter = 64 * 1024;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of `word` that ends a plain run: '"', '\\', a
// control byte, or a byte of a multi-byte sequence. Exact for the lowest
// flagged byte in memory on little-endian machines; bytes above it may be
// flagged by borrows, so only the lowest is used.
inline uint64_t run_enders(uint64_t word) {
  const uint64_t quote = word ^ (kOnes * '"');
  const uint64_t backslash = word ^ (kOnes * '\\');
  const uint64_t is_quote = (quote - kOnes) & ~quote;
  const uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  const uint64_t is_control = (word - kOnes * 0x20) & ~word;
  return (is_quote | is_backslash | is_control | word) & kHighs;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  std::optional<json> document() {
    json result;
    if (!value(result, 0)) return std::nullopt;
    skip_whitespace();
    if (p_ != end_) return std::nullopt;
    return std::optional<json>(std::move(result));
  }

 private:
  void skip_whitespace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(json& out, int depth) {
    skip_whitespace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = json(std::move(text));
        return true;
      }
      case 't':
        return literal("true", json(true), out);
      case 'f':
        return literal("false", json(false), out);
      case 'n':
        return literal("null", json(nullptr), out);
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word, json value, json& out) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  bool object(json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    skip_whitespace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_whitespace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      json member;
      if (!value(member, depth)) return false;
      // A repeated key keeps its last value, as nlohmann's parser does.
      members.insert_or_assign(std::move(key), std::move(member));
      skip_whitespace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_whitespace();
    }
  }

  bool array(json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++p_;
    out = json::array();
    auto& elements = out.get_ref<json::array_t&>();
    skip_whitespace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      json element;
      if (!value(element, depth)) return false;
      elements.push_back(std::move(element));
      skip_whitespace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // Only the token's extent is found here; nlohmann converts it, so the
  // choice of integer, unsigned or double and the rounding are its own.
  bool number(json& out) {
    const auto is_digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
    const unsigned char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ != end_ && *p_ == '0') {
      ++p_;
    } else if (is_digit()) {
      while (is_digit()) ++p_;
    } else {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!is_digit()) return false;
      while (is_digit()) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!is_digit()) return false;
      while (is_digit()) ++p_;
    }
    json parsed = json::parse(reinterpret_cast<const char*>(start),
                              reinterpret_cast<const char*>(p_), nullptr,
                              /*allow_exceptions=*/false);
    // Discarded for a number a double cannot hold (1e400).
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
  }

  // Bytes from `from` (not inside an escape) to the string's closing quote,
  // or to the end of the text: a bound on the rest of its value, since an
  // escape is never shorter than the bytes it stands for. memchr makes this
  // cheap next to the main loop.
  size_t string_text_left(const unsigned char* from) const {
    const unsigned char* at = from;
    for (;;) {
      const void* quote = std::memchr(at, '"', static_cast<size_t>(end_ - at));
      if (quote == nullptr) return static_cast<size_t>(end_ - from);
      at = static_cast<const unsigned char*>(quote);
      const unsigned char* backslashes = at;
      while (backslashes > from && backslashes[-1] == '\\') --backslashes;
      if ((at - backslashes) % 2 == 0) return static_cast<size_t>(at - from);
      ++at;  // an escaped quote
    }
  }

  void append_run(std::string& out, const unsigned char* run, bool& reserved) {
    const size_t length = static_cast<size_t>(p_ - run);
    if (!reserved && out.size() + length > kReserveAfter) {
      out.reserve(out.size() + string_text_left(run));
      reserved = true;
    }
    out.append(reinterpret_cast<const char*>(run), length);
  }

  bool hex4(uint32_t& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit(static_cast<char>(p_[i]));
      if (digit < 0) return false;
      code = code << 4 | static_cast<uint32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  bool escape(std::string& out) {
    ++p_;  // the backslash
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        uint32_t code;
        if (!hex4(code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          uint32_t low;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          return false;
        }
        append_utf8(out, code);
        return true;
      }
      default:
        return false;
    }
  }

  // From the opening quote to past the closing one. Plain bytes are skipped
  // eight at a time and copied a run at a time; UTF-8 is checked on the way.
  bool string(std::string& out) {
    ++p_;
    const unsigned char* run = p_;
    bool reserved = false;
    for (;;) {
      while (end_ - p_ >= 8) {
        uint64_t word;
        std::memcpy(&word, p_, sizeof word);
        if (const uint64_t enders = run_enders(word); enders != 0) {
          if constexpr (std::endian::native == std::endian::little) {
            p_ += std::countr_zero(enders) / 8;
          }
          break;
        }
        p_ += 8;
      }
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '"') {
        append_run(out, run, reserved);
        ++p_;
        return true;
      }
      if (c == '\\') {
        append_run(out, run, reserved);
        if (!escape(out)) return false;
        run = p_;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else {
        const long length = utf8::sequence_length(
            std::string_view(reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_)), 0);
        if (length < 0) return false;
        p_ += length;
      }
    }
  }

  const unsigned char* p_;
  const unsigned char* const end_;
};

}  // namespace

std::optional<json> parse_json_fast(std::string_view text) { return Parser(text).document(); }

json parse_arguments(std::string_view body) {
  std::optional<json> fast = parse_json_fast(body);
  if (fast) return fast->is_object() ? std::move(*fast) : json::object();
  bool too_deep = false;
  json args = json::parse(
      body,
      [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > kMaxArgumentDepth) too_deep = true;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  if (too_deep || !args.is_object()) return json::object();
  return args;
}

}  // namespace quorvane::host
