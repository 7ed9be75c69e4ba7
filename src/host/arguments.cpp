/*
 * Takes a required string argument out of an invocation's arguments. On failure it returns a text
 * naming the key, the command, and whether the key was missing or held another JSON type.
 */
#include "host/arguments.hpp"

namespace quorvane::host {
namespace {

std::string argument_error(std::string_view key, std::string_view command,
                           std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

const char* json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer";
    case nlohmann::json::value_t::number_float: return "floating point";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // String is never asked for here, because take_string_arg checks for strings first.
    default: return "value";
  }
}

}  // namespace

Outcome<std::string> take_string_arg(Invocation& invocation, std::string_view key) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  if (found == args.end()) {
    std::string detail = "command ";
    detail.append(invocation.name()).append(" missing required key ").append(key);
    // For key `path` of command `c`, the text reads: invalid args `path` for command `c`: command
    // c missing required key path.
    return Failure{argument_error(key, invocation.name(), detail)};
  }
  if (!found->is_string()) {
    std::string detail = "invalid type: ";
    detail.append(json_kind(*found)).append(", expected a string");
    return Failure{argument_error(key, invocation.name(), detail)};
  }
  // The string is moved out of the arguments, leaving a moved-from value behind, so each key is
  // taken once.
  return std::move(found->get_ref<std::string&>());
}

}  // namespace quorvane::host
