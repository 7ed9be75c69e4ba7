#pragma once

#include <string_view>

namespace quorvane {

// The start-up sequence: keep the launch file, assemble the host and hand the
// main thread to its event loop. Does not return while the window is open.
void run();

// The same with another embedded start page (the test harness).
void run_with_start_page(std::string_view start_page_html);

}  // namespace quorvane
