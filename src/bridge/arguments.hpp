#pragma once
// Taking a command's arguments out of its invocation, by key, with the
// refusal texts pages see (argument_errors.hpp):
//   invalid args `<key>` for command `<name>`: command <name> missing required key <key>
//   invalid args `<key>` for command `<name>`: invalid type: <kind>, expected a string
//   invalid args `<key>` for command `<name>`: invalid value: <value>, expected an integer from
//   <min> to <max>

#include <string>
#include <string_view>

#include "base/outcome.hpp"
#include "bridge/invocation.hpp"

namespace quorvane::host {

// A whole number in [min, max] (a size, a position, a resource id).
Outcome<long long> take_integer_arg(Invocation& invocation, std::string_view key, long long min,
                                    long long max);

// Moves the string out of the arguments (large contents are not copied).
Outcome<std::string> take_string_arg(Invocation& invocation, std::string_view key);

}  // namespace quorvane::host
