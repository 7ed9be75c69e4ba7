#pragma once
// Same JSON value and the same kinds all the way down: == alone takes 0, 0u
// and 0.0 for one another, and -0.0 for 0.0. Shared by the argument parser's
// unit tests and its fuzz target.

#include <cmath>
#include <nlohmann/json.hpp>

namespace quorvane::testing {

// Recursion is fine: the values compared are test inputs.
inline bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  using json = nlohmann::json;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!same_json(a[i], b[i])) return false;
      }
      return true;
    case json::value_t::object:
      if (a.size() != b.size()) return false;
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || !same_json(*i, *j)) return false;
      }
      return true;
    case json::value_t::number_float:
      return a == b && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    default:
      return a == b;
  }
}

}  // namespace quorvane::testing
