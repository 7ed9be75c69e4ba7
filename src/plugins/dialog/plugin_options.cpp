/*
 * Turns a page's JSON arguments into MessageOptions or ChooserOptions, or into a Failure that
 * names the key and command at fault. Each builder reads its keys through one Reader. The Reader
 * records only the first failure, and once one is recorded, every read returns a default, so
 * builders read all keys without checking. checked then returns that failure or the options.
 * Absent and null members count alike as not given.
 */
#include "plugins/dialog/plugin_options.hpp"

#include <array>
#include <utility>

#include "bridge/argument_errors.hpp"

namespace quorvane::host::dialog {
namespace {

using nlohmann::json;

Failure argument_failure(std::string_view key, std::string_view command, std::string_view detail) {
  return Failure{argument_error(key, command, detail)};
}

Failure type_error(std::string_view key, std::string_view command, const json& value,
                   std::string_view expected) {
  return argument_failure(key, command, invalid_type(value, expected));
}

// The member, or nullptr when it is absent or null.
const json* member(const json& args, std::string_view key) {
  // Non-object args, such as an array, read as having no members, so every key takes its default.
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

class Reader {
 public:
  Reader(const json& args, std::string_view command) : args_(args), command_(command) {}

  const std::optional<Failure>& failure() const { return failure_; }

  std::optional<std::string> string(std::string_view key) {
    const json* value = member(args_, key);
    // Once a failure is recorded, reads return defaults and the first error stays the one
    // reported.
    if (!value || failure_) return std::nullopt;
    if (!value->is_string()) {
      failure_ = type_error(key, command_, *value, "a string");
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  bool boolean(std::string_view key) {
    const json* value = member(args_, key);
    if (!value || failure_) return false;
    if (!value->is_boolean()) {
      failure_ = type_error(key, command_, *value, "a boolean");
      return false;
    }
    return value->get<bool>();
  }

  // One of a fixed list of words; `fallback` when absent.
  template <class E, size_t N>
  E choice(std::string_view key, const std::array<std::pair<const char*, E>, N>& words,
           E fallback) {
    const std::optional<std::string> word = string(key);
    if (!word) return fallback;
    std::string expected;
    for (const auto& [text, value] : words) {
      if (*word == text) return value;
      // The list grows while scanning: kind "note" gives unknown variant `note`, expected one of
      // `info`, `warning`, `error`.
      expected.append(expected.empty() ? "`" : ", `").append(text).append("`");
    }
    failure_ = argument_failure(key, command_,
                                "unknown variant `" + *word + "`, expected one of " + expected);
    return fallback;
  }

  std::vector<FileFilter> filters(std::string_view key) {
    std::vector<FileFilter> filters;
    const json* value = member(args_, key);
    if (!value || failure_) return filters;
    if (!value->is_array()) {
      failure_ = type_error(key, command_, *value, "a sequence of filters");
      return filters;
    }
    for (const json& entry : *value) {
      FileFilter filter;
      const json* name = member(entry, "name");
      const json* extensions = member(entry, "extensions");
      // member returns nullptr for a missing or null member and for a non-object entry, so each of
      // these fails the filter too.
      bool good =
          entry.is_object() && name && name->is_string() && extensions && extensions->is_array();
      if (good) {
        filter.name = name->get<std::string>();
        for (const json& extension : *extensions) {
          if (!extension.is_string()) {
            good = false;
            break;
          }
          filter.extensions.push_back(extension.get<std::string>());
        }
      }
      if (!good) {
        failure_ = argument_failure(key, command_,
                                    "a filter is {\"name\": string, \"extensions\": [string]}");
        // One bad entry discards the whole list, not just that filter.
        return {};
      }
      filters.push_back(std::move(filter));
    }
    return filters;
  }

 private:
  const json& args_;
  std::string_view command_;
  std::optional<Failure> failure_;
};

template <class T>
Outcome<T> checked(const Reader& reader, T value) {
  // The options built so far are dropped in favour of the first recorded failure.
  if (reader.failure()) return *reader.failure();
  return value;
}

constexpr std::array<std::pair<const char*, MessageKind>, 3> kKinds{{
    {"info", MessageKind::info},
    {"warning", MessageKind::warning},
    {"error", MessageKind::error},
}};

constexpr std::array<std::pair<const char*, MessageButtons>, 3> kButtons{{
    {"ok", MessageButtons::ok},
    {"ok_cancel", MessageButtons::ok_cancel},
    {"yes_no", MessageButtons::yes_no},
}};

}  // namespace

Outcome<MessageOptions> message_options(const json& args, std::string_view command) {
  const json* message = member(args, "message");
  // message is the only required key; checking it before the Reader makes a missing or null
  // message a missing-key error rather than a type error.
  if (!message) {
    return Failure{missing_key_error("message", command)};
  }
  Reader reader(args, command);
  MessageOptions options;
  // The fallback applies only when message is not a string, and then the Reader holds a failure
  // that checked returns instead.
  options.message = reader.string("message").value_or("");
  options.title = reader.string("title");
  options.kind = reader.choice("kind", kKinds, MessageKind::info);
  options.buttons = reader.choice("buttons", kButtons, MessageButtons::ok);
  options.ok_label = reader.string("okLabel");
  options.cancel_label = reader.string("cancelLabel");
  return checked(reader, std::move(options));
}

Outcome<ChooserOptions> open_options(const json& args, std::string_view command) {
  Reader reader(args, command);
  ChooserOptions options;
  // directory true gives a folder chooser; false or absent gives a file chooser.
  options.kind = reader.boolean("directory") ? DialogKind::pick_folder : DialogKind::open_file;
  options.multiple = reader.boolean("multiple");
  options.title = reader.string("title");
  options.default_path = reader.string("defaultPath");
  options.filters = reader.filters("filters");
  // A folder chooser shows folders only; file filters would hide nothing useful.
  if (options.kind == DialogKind::pick_folder) options.filters.clear();
  return checked(reader, std::move(options));
}

Outcome<ChooserOptions> save_options(const json& args, std::string_view command) {
  Reader reader(args, command);
  ChooserOptions options;
  // Neither directory nor multiple is read here, and unknown keys are ignored.
  options.kind = DialogKind::save_file;
  options.title = reader.string("title");
  options.default_path = reader.string("defaultPath");
  options.filters = reader.filters("filters");
  return checked(reader, std::move(options));
}

}  // namespace quorvane::host::dialog
