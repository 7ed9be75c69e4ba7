// The dialog plugin's options as a page sends them. Input: the arguments'
// JSON text (text that is no JSON is tried as a JSON string instead).
//
// Invariants, for message, open and save alike:
// - a refusal is the argument error naming one of the operation's own keys
//   and the operation;
// - what is read is what the page wrote: each text member as given, absent
//   and null members at their defaults;
// - a folder chooser has no filters; a save dialog is neither a folder
//   chooser nor picks many.

#include "plugins/dialog/plugin_options.hpp"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using quorvane::fuzz::check;
namespace dialog = quorvane::host::dialog;

template <class T>
void check_refusal(const quorvane::Outcome<T>& outcome, std::string_view command,
                   std::initializer_list<std::string_view> keys) {
  if (outcome.ok()) return;
  const std::string& text = outcome.error();
  for (const std::string_view key : keys) {
    const std::string prefix =
        "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    if (text.starts_with(prefix) && text.size() > prefix.size()) return;
  }
  quorvane::fuzz::fail("a refusal names one of the operation's keys", text);
}

// The member as the reader takes it: nullopt when absent, null or not text.
std::optional<std::string> text_member(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool flag(const json& args, const char* key) {
  if (!args.is_object()) return false;
  const auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

size_t filter_count(const json& args) {
  if (!args.is_object()) return 0;
  const auto found = args.find("filters");
  return found != args.end() && found->is_array() ? found->size() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  json args = json::parse(input, nullptr, false);
  if (args.is_discarded()) args = json(std::string(input));

  constexpr std::string_view kMessage = "plugin:dialog|message";
  const auto message = dialog::message_options(args, kMessage);
  check_refusal(message, kMessage,
                {"message", "title", "kind", "buttons", "okLabel", "cancelLabel"});
  if (message.ok()) {
    const auto& asked = message.value();
    check(text_member(args, "message") == asked.message, "the message is the page's text", input);
    check(text_member(args, "title") == asked.title, "the title is the page's", input);
    check(text_member(args, "okLabel") == asked.ok_label, "the OK label is the page's", input);
    check(text_member(args, "cancelLabel") == asked.cancel_label, "the cancel label is the page's",
          input);
  }

  for (const std::string_view command : {"plugin:dialog|open", "plugin:dialog|save"}) {
    const bool open = command.ends_with("open");
    const auto chooser =
        open ? dialog::open_options(args, command) : dialog::save_options(args, command);
    if (open) {
      check_refusal(chooser, command, {"directory", "multiple", "title", "defaultPath", "filters"});
    } else {
      check_refusal(chooser, command, {"title", "defaultPath", "filters"});
    }
    if (!chooser.ok()) continue;
    const auto& asked = chooser.value();
    check(text_member(args, "title") == asked.title, "the title is the page's", input);
    check(text_member(args, "defaultPath") == asked.default_path, "the path is the page's", input);
    check(!asked.suggested_name, "no page option names the saved file", input);
    if (!open) {
      check(asked.kind == quorvane::host::DialogKind::save_file && !asked.multiple,
            "a save dialog saves one file", input);
      check(asked.filters.size() == filter_count(args), "every filter is kept", input);
      continue;
    }
    const bool folder = flag(args, "directory");
    check(asked.kind == (folder ? quorvane::host::DialogKind::pick_folder
                                : quorvane::host::DialogKind::open_file),
          "a folder chooser exactly when asked", input);
    check(asked.multiple == flag(args, "multiple"), "many exactly when asked", input);
    check(asked.filters.size() == (folder ? 0 : filter_count(args)),
          "a folder chooser has no filters; a file chooser every one", input);
  }
  return 0;
}
