#include "file_associations/mime_defaults.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/ascii.hpp"

namespace quorvane::desktop {
namespace {

constexpr std::string_view kDefaultGroup = "Default Applications";
constexpr std::string_view kAddedGroup = "Added Associations";
constexpr std::string_view kRemovedGroup = "Removed Associations";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
  std::string_view body;    // without its line ending
  std::string_view ending;  // "\n", "\r\n", or "" for a last line without one
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const size_t body_end = feed > 0 && text[feed - 1] == '\r' ? feed - 1 : feed;
    lines.push_back({text.substr(0, body_end), text.substr(body_end, feed + 1 - body_end)});
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// GLib's g_ascii_isspace (which, unlike isspace, leaves out the vertical tab).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed_start(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trimmed_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// GLib takes any Unicode letter or digit; locale names are ASCII, and a key
// with another character there is taken for unreadable (kept as a comment).
bool is_locale_character(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
}

// A key as GLib's key-file reader takes one: not empty, no space at either
// end, no brackets but one trailing "[locale]".
bool is_key_name(std::string_view key) {
  if (key.empty() || key.front() == ' ' || key.back() == ' ') return false;
  const size_t bracket = key.find_first_of("[]");
  if (bracket == std::string_view::npos) return true;
  if (bracket == 0 || key[bracket - 1] == ' ' || key[bracket] == ']' || key.back() != ']') {
    return false;
  }
  const std::string_view locale = key.substr(bracket + 1, key.size() - bracket - 2);
  return std::all_of(locale.begin(), locale.end(), is_locale_character);
}

bool is_group_name(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '[' || c == ']' || byte < 0x20 || byte == 0x7F;
  });
}

enum class Kind { kComment, kGroup, kEntry, kUnreadable };

struct Parsed {
  Kind kind = Kind::kComment;
  std::string_view name;   // the group's, or the entry's key
  std::string_view value;  // the entry's
};

// One line as GLib's key-file reader parses it.
Parsed parse_line(std::string_view body) {
  const std::string_view line = trimmed_start(body);
  if (line.empty() || line.front() == '#') return {Kind::kComment, {}, {}};
  if (line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return {Kind::kUnreadable, {}, {}};
    const std::string_view after = line.substr(close + 1);
    if (after.find_first_not_of(" \t") == std::string_view::npos) {
      const std::string_view name = line.substr(1, close - 1);
      if (!is_group_name(name)) return {Kind::kUnreadable, {}, {}};
      return {Kind::kGroup, name, {}};
    }
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return {Kind::kUnreadable, {}, {}};
  const std::string_view key = trimmed_end(line.substr(0, equals));
  if (!is_key_name(key)) return {Kind::kUnreadable, {}, {}};
  return {Kind::kEntry, key, trimmed_start(line.substr(equals + 1))};
}

// GLib refuses a file with a key before any group, and one whose first group
// (all groups of its name: GLib merges them) names an encoding other than
// UTF-8.
bool refused_by_glib(const Parsed& entry, std::optional<std::string_view> first_group,
                     std::string_view group) {
  if (!first_group) return true;
  return group == *first_group && entry.name == "Encoding" && !equals_no_case(entry.value, "UTF-8");
}

// The desktop ids of a list value, "a.desktop;b.desktop;".
std::vector<std::string_view> ids_of(std::string_view value) {
  std::vector<std::string_view> ids;
  while (!value.empty()) {
    size_t semicolon = 0;
    while (semicolon < value.size() &&
           !(value[semicolon] == ';' && (semicolon == 0 || value[semicolon - 1] != '\\'))) {
      ++semicolon;
    }
    if (semicolon > 0) ids.push_back(value.substr(0, semicolon));
    value.remove_prefix(std::min(semicolon + 1, value.size()));
  }
  return ids;
}

void add_unique(std::vector<std::string_view>& ids, std::string_view id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

std::string list_value(const std::vector<std::string_view>& ids) {
  std::string value;
  for (const std::string_view id : ids) value.append(id).append(";");
  return value;
}

class Editor {
 public:
  Editor(std::string_view text, std::string_view id, std::span<const std::string_view> types)
      : id_(id), types_(types) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    lines_ = split_lines(text);
    for (const Line& line : lines_) {
      if (!line.ending.empty()) {
        ending_ = line.ending;
        break;
      }
    }
    parsed_.reserve(lines_.size());
    std::optional<std::string_view> first_group;
    std::string_view group;
    for (const Line& line : lines_) {
      Parsed parsed = parse_line(line.body);
      if (parsed.kind == Kind::kGroup) {
        group = parsed.name;
        if (!first_group) first_group = group;
      }
      if (parsed.kind == Kind::kEntry && refused_by_glib(parsed, first_group, group)) {
        parsed.kind = Kind::kUnreadable;
      }
      parsed_.push_back(parsed);
    }
  }

  std::string edited() {
    collect_added();
    std::string out;
    out.reserve(lines_.size() * 48 + 256);
    std::string_view group;
    bool first_default = false;
    bool first_added = false;
    bool seen_default = false;
    bool seen_added = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      const Parsed& parsed = parsed_[i];
      switch (parsed.kind) {
        case Kind::kUnreadable:
          out.append("#").append(line.body).append(line.ending);
          break;
        case Kind::kComment:
          out.append(line.body).append(line.ending);
          break;
        case Kind::kGroup:
          group = parsed.name;
          first_default = group == kDefaultGroup && !seen_default;
          first_added = group == kAddedGroup && !seen_added;
          seen_default = seen_default || group == kDefaultGroup;
          seen_added = seen_added || group == kAddedGroup;
          // xdg-mime knows a header only at the start of a line.
          if (first_default || first_added) {
            out.append("[").append(group).append("]").append(line.ending);
          } else {
            out.append(line.body).append(line.ending);
          }
          break;
        case Kind::kEntry:
          append_entry(out, group, first_default || first_added, line, parsed);
          break;
      }
      // The types the first group of its kind lacks go after its last key.
      if ((first_default || first_added) && is_last_entry_of_group(i)) {
        append_missing(out, first_default ? kDefaultGroup : kAddedGroup);
      }
    }
    if (!seen_default) append_group(out, kDefaultGroup);
    if (!seen_added) append_group(out, kAddedGroup);
    return out;
  }

 private:
  bool is_ours(std::string_view key) const {
    return std::find(types_.begin(), types_.end(), key) != types_.end();
  }

  // Every id the added-associations lines of each type name, ours first.
  void collect_added() {
    added_.assign(types_.size(), {id_});
    std::string_view group;
    for (const Parsed& parsed : parsed_) {
      if (parsed.kind == Kind::kGroup) group = parsed.name;
      if (parsed.kind != Kind::kEntry || group != kAddedGroup || !is_ours(parsed.name)) continue;
      auto& ids = added_[type_index(parsed.name)];
      // A desktop id holds no backslash; one escape GLib does not know would
      // make it drop the whole list, ours with it.
      for (const std::string_view id : ids_of(parsed.value)) {
        if (id.find('\\') == std::string_view::npos) add_unique(ids, id);
      }
    }
  }

  size_t type_index(std::string_view type) const {
    return static_cast<size_t>(std::find(types_.begin(), types_.end(), type) - types_.begin());
  }

  std::string value_for(std::string_view group, std::string_view type) const {
    if (group == kDefaultGroup) return std::string(id_) + ";";
    return list_value(added_[type_index(type)]);
  }

  void append_entry(std::string& out, std::string_view group, bool first_of_kind, const Line& line,
                    const Parsed& parsed) {
    if (!is_ours(parsed.name)) {
      out.append(line.body).append(line.ending);
      return;
    }
    if (group == kDefaultGroup || group == kAddedGroup) {
      // One line per type, in the first group: the others would make the
      // two readers disagree.
      std::vector<std::string_view>& written = group == kDefaultGroup ? default_done_ : added_done_;
      if (!first_of_kind ||
          std::find(written.begin(), written.end(), parsed.name) != written.end()) {
        return;
      }
      written.push_back(parsed.name);
      out.append(parsed.name).append("=").append(value_for(group, parsed.name)).append(line.ending);
      return;
    }
    if (group == kRemovedGroup) {
      std::vector<std::string_view> ids = ids_of(parsed.value);
      if (std::find(ids.begin(), ids.end(), id_) == ids.end()) {
        out.append(line.body).append(line.ending);
        return;
      }
      std::erase(ids, id_);
      if (!ids.empty())
        out.append(parsed.name).append("=").append(list_value(ids)).append(line.ending);
      return;
    }
    out.append(line.body).append(line.ending);
  }

  // Whether line `i` is the last key of its group (or its header, when it
  // has no key).
  bool is_last_entry_of_group(size_t i) const {
    for (size_t next = i + 1; next < parsed_.size(); ++next) {
      if (parsed_[next].kind == Kind::kGroup) break;
      if (parsed_[next].kind == Kind::kEntry) return false;
    }
    return parsed_[i].kind == Kind::kEntry || parsed_[i].kind == Kind::kGroup;
  }

  void append_missing(std::string& out, std::string_view group) {
    std::vector<std::string_view>& written = group == kDefaultGroup ? default_done_ : added_done_;
    for (const std::string_view type : types_) {
      if (std::find(written.begin(), written.end(), type) != written.end()) continue;
      written.push_back(type);
      terminate(out);
      out.append(type).append("=").append(value_for(group, type)).append(ending_);
    }
  }

  // A last line without its line ending gets one before anything follows.
  void terminate(std::string& out) const {
    if (!out.empty() && out.back() != '\n') out.append(ending_);
  }

  void append_group(std::string& out, std::string_view group) {
    terminate(out);
    // A blank line between groups, as the desktop tools write them.
    if (!out.empty() && !out.ends_with("\n\n") && !out.ends_with("\n\r\n")) out.append(ending_);
    out.append("[").append(group).append("]").append(ending_);
    append_missing(out, group);
  }

  std::string_view id_;
  std::span<const std::string_view> types_;
  std::vector<Line> lines_;
  std::vector<Parsed> parsed_;
  std::string_view ending_ = "\n";
  std::vector<std::vector<std::string_view>> added_;
  std::vector<std::string_view> default_done_;
  std::vector<std::string_view> added_done_;
};

}  // namespace

std::string with_default_application(std::string_view text, std::string_view desktop_id,
                                     std::span<const std::string_view> types) {
  return Editor(text, desktop_id, types).edited();
}

}  // namespace quorvane::desktop
