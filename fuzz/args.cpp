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

#include "../tests/unit/json_same.hpp"
#include "bridge/json_args.hpp"
#include "fuzz_support.hpp"

namespace {

using nlohmann::json;
using quorvane::fuzz::check;

using quorvane::testing::same_json;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const json reference = json::parse(input, nullptr, /*allow_exceptions=*/false);
  const std::optional<json> fast = quorvane::host::parse_json_fast(input);

  if (reference.is_discarded()) {
    check(!fast.has_value(), "text nlohmann refuses is refused", input);
  } else if (fast.has_value()) {
    check(same_json(*fast, reference), "the fast value is nlohmann's", input);
  }

  const json args = quorvane::host::parse_arguments(input);
  check(same_json(args, reference.is_object() ? reference : json::object()),
        "arguments are nlohmann's object or an empty one", input);
  return 0;
}
