/*
 * Runs the application with the embedded harness page as its start page.
 */
#include "app/run.hpp"

namespace quorvane::embedded {
extern const std::string_view harness_html;
}

int main() { quorvane::run_with_start_page(quorvane::embedded::harness_html); }
