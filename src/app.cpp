/*
 * Both start-up entry points are empty and return at once.
 */
#include "app.hpp"

namespace quorvane {

void run_with_start_page(std::string_view) {}
void run() {}

}  // namespace quorvane
