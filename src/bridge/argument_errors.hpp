#pragma once
// The texts a page gets when its arguments are refused, one wording for every
// command and facility operation:
//   invalid args `<key>` for command `<name>`: <detail>
// with the detail "command <name> missing required key <key>" or
// "invalid type: <kind>, expected <what>", where <kind> names the JSON type
// the page sent: null, boolean, integer, floating point, string, sequence or
// map.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorvane::host {

std::string argument_error(std::string_view key, std::string_view command, std::string_view detail);

// The argument error for a key the page left out.
std::string missing_key_error(std::string_view key, std::string_view command);

// The word for `value`'s JSON type.
const char* json_kind(const nlohmann::json& value);

// "invalid type: <kind>, expected <expected>", `expected` with its article
// ("a string").
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace quorvane::host
