// A command's arguments: the fast parser against nlohmann, which it stands in
// for. The input is the request body as the page sends it.
//
// Invariants: whatever the fast parser returns is nlohmann's value, of the
// same kinds all the way down (0, 0u, 0.0 and -0.0 told apart); text nlohmann
// refuses, the fast parser refuses too; parse_arguments gives nlohmann's
// object, or an empty one for anything else.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.hpp"
#include "host/json_args.hpp"

namespace {

using nlohmann::json;
using quorvane::fuzz::check;

// Recursion is fine: values compared here are at most a fuzz input deep.
bool same(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
      }
      return true;
    case json::value_t::object:
      if (a.size() != b.size()) return false;
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || !same(*i, *j)) return false;
      }
      return true;
    case json::value_t::number_float:
      return a == b && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const json reference = json::parse(input, nullptr, /*allow_exceptions=*/false);
  const std::optional<json> fast = quorvane::host::parse_json_fast(input);

  if (reference.is_discarded()) {
    check(!fast.has_value(), "text nlohmann refuses is refused", input);
  } else if (fast.has_value()) {
    check(same(*fast, reference), "the fast value is nlohmann's", input);
  }

  const json args = quorvane::host::parse_arguments(input);
  check(same(args, reference.is_object() ? reference : json::object()),
        "arguments are nlohmann's object or an empty one", input);
  return 0;
}
