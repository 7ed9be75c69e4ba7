#pragma once
// Writing JSON text for replies that are lists of strings. A folder of
// 100,000 files answers with a 2 MB array; building it as nlohmann values
// first (one allocation per name) and dumping it takes tens of ms, where
// writing the text straight into one buffer takes well under one.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

// `text` as a JSON string, appended to `out`: the same bytes nlohmann's dump
// writes for valid UTF-8 (no escaping beyond what JSON requires, control
// characters as \u00xx); invalid sequences become U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The strings as a JSON array, each written by append_json_string: for valid
// UTF-8 exactly what nlohmann's dump writes.
std::string json_string_array(const std::vector<std::string>& strings);

}  // namespace quorvane::host
