/*
 * Builds the error texts that argument parsing returns to a page. argument_error wraps a detail
 * with the key and command names, and missing_key_error supplies that detail for an absent key.
 * invalid_type names a JSON value's kind against the expected one.
 */
#include "bridge/argument_errors.hpp"

namespace quorvane::host {

std::string argument_error(std::string_view key, std::string_view command,
                           std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

std::string missing_key_error(std::string_view key, std::string_view command) {
  std::string detail = "command ";
  detail.append(command).append(" missing required key ").append(key);
  // For key path and command save the result is "invalid args `path` for command `save`: command
  // save missing required key path".
  return argument_error(key, command, detail);
}

const char* json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    // Signed and unsigned integers give the same name, so the text does not depend on how a number
    // was stored.
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "value";  // no page can send these: nothing parses to them
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  std::string detail = "invalid type: ";
  detail.append(json_kind(value)).append(", expected ").append(expected);
  return detail;
}

}  // namespace quorvane::host
