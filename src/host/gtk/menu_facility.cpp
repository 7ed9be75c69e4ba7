/*
 * Supplies the menu operations as an empty table, built once on first call.
 */
#include "host/gtk/facility.hpp"

namespace quorvane::host {

const FacilityOperations& menu_operations() {
  static const FacilityOperations table{};
  return table;
}

}  // namespace quorvane::host
