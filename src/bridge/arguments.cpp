#include "bridge/arguments.hpp"

#include <cmath>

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
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string missing_key(Invocation& invocation, std::string_view key) {
  std::string detail = "command ";
  detail.append(invocation.name()).append(" missing required key ").append(key);
  return argument_error(key, invocation.name(), detail);
}

}  // namespace

Outcome<long long> take_integer_arg(Invocation& invocation, std::string_view key, long long min,
                                    long long max) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  if (found == args.end()) return Failure{missing_key(invocation, key)};
  const bool integral =
      found->is_number_integer() ||
      (found->is_number_float() && std::floor(found->get<double>()) == found->get<double>());
  if (!found->is_number()) {
    std::string detail = "invalid type: ";
    detail.append(json_kind(*found)).append(", expected an integer");
    return Failure{argument_error(key, invocation.name(), detail)};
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
  if (found->is_number_unsigned()) return static_cast<long long>(found->get<unsigned long long>());
  if (found->is_number_integer()) return found->get<long long>();
  return static_cast<long long>(as_double);
}

Outcome<std::string> take_string_arg(Invocation& invocation, std::string_view key) {
  auto& args = invocation.args();
  const auto found = args.find(key);
  if (found == args.end()) return Failure{missing_key(invocation, key)};
  if (!found->is_string()) {
    std::string detail = "invalid type: ";
    detail.append(json_kind(*found)).append(", expected a string");
    return Failure{argument_error(key, invocation.name(), detail)};
  }
  return std::move(found->get_ref<std::string&>());
}

}  // namespace quorvane::host
