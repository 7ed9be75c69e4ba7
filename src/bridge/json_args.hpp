#pragma once
// Parsing a command's arguments. A write_text_file body carries the whole file
// as one JSON string, up to hundreds of MiB, and nlohmann's lexer takes
// seconds per 64 MiB of it (a virtual call and a push_back per byte). This
// parser copies strings in whole runs and otherwise gives exactly nlohmann's
// value; for whatever it does not take on, nlohmann parses the text instead.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quorvane::host {

// nlohmann::json::parse(text) when the text is JSON; nullopt when it is not,
// and for what is left to nlohmann: a leading byte order mark, nesting deeper
// than 512 levels, a NUL after the value (nlohmann takes it for the end).
std::optional<nlohmann::json> parse_json_fast(std::string_view text);

// The arguments object of a request body; anything that is not a JSON object
// reads as an empty object.
nlohmann::json parse_arguments(std::string_view body);

}  // namespace quorvane::host
