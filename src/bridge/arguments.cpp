/*
 * Reads typed arguments out of an invocation's JSON object by key and turns each refusal into the
 * wording from argument_errors.hpp. A missing key fails with its own text, and so does a wrong
 * JSON type. For integers, a value that is not whole or lies outside the caller's bounds also
 * fails with its own text.
 */
#include "bridge/arguments.hpp"

#include <cmath>

#include "bridge/argument_errors.hpp"

namespace quorvane::host {

Outcome<long long> take_integer_arg(Invocation& invocation, std::string_view key, long long min,
                                    long long max) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  if (found == args.end()) return Failure{missing_key_error(key, invocation.name())};
  // A float counts as whole when it equals its floor, so 3.0 is taken as 3, while 2.5 later fails
  // as an invalid value.
  const bool integral =
      found->is_number_integer() ||
      (found->is_number_float() && std::floor(found->get<double>()) == found->get<double>());
  if (!found->is_number()) {
    return Failure{argument_error(key, invocation.name(), invalid_type(*found, "an integer"))};
  }
  const double as_double = found->get<double>();
  const bool in_range =
      integral && as_double >= static_cast<double>(min) && as_double <= static_cast<double>(max);
  if (!in_range) {
    std::string detail = "invalid value: ";
    detail.append(found->dump())
        .append(", expected an integer from ")
        .append(std::to_string(min))
        .append(" to ")
        .append(std::to_string(max));
    return Failure{argument_error(key, invocation.name(), detail)};
  }
  // The integer forms are taken directly, which keeps their exact value; only a whole float goes
  // through the double.
  if (found->is_number_unsigned()) return static_cast<long long>(found->get<unsigned long long>());
  if (found->is_number_integer()) return found->get<long long>();
  return static_cast<long long>(as_double);
}

Outcome<std::string> take_string_arg(Invocation& invocation, std::string_view key) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  if (found == args.end()) return Failure{missing_key_error(key, invocation.name())};
  if (!found->is_string()) {
    return Failure{argument_error(key, invocation.name(), invalid_type(*found, "a string"))};
  }
  return std::move(found->get_ref<std::string&>());
}

}  // namespace quorvane::host
