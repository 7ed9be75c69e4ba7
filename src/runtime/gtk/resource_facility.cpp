/*
 * Offers pages a single resource operation, close, which drops one of the calling window's
 * resources by its id.
 */
#include "bridge/arguments.hpp"
#include "bridge/gtk/facility.hpp"

namespace quorvane::host {

const FacilityOperations& resource_operations() {
  static const FacilityOperations table{
      {"close",
       [](FacilityCall& c) {
         // rid must be an integer from 1 to kMaxResourceId; otherwise the call is rejected with
         // the parser's message.
         auto id = take_integer_arg(c.invocation, "rid", 1, kMaxResourceId);
         if (!id.ok()) return c.invocation.reject(id.error());
         // The id is looked up under the calling window's label.
         auto closed = c.runtime.resources.close(c.window.label(), id.value());
         if (!closed.ok()) return c.invocation.reject(closed.error());
         c.invocation.resolve_null();
       }},
  };
  return table;
}

}  // namespace quorvane::host
