#pragma once
// The program's one voice on standard error: each report is one whole line,
// "<program name>: <message>", handed to the kernel in one write so that lines
// from different threads never run into each other. Every part of the program
// reports through it, GTK glue included.

#include <string>
#include <string_view>

namespace quorvane {

// The name that leads every line; set once at start, from the configuration,
// before any other thread runs. Until then lines carry the message alone.
void set_report_name(std::string_view program_name);

// Writes "<name>: <message>\n" to descriptor 2.
void report_line(std::string_view message);

// The message given in parts, joined: report("cannot save ", path, ": ", why).
template <typename... Parts>
void report(const Parts&... parts) {
  std::string message;
  (message.append(std::string_view(parts)), ...);
  report_line(message);
}

}  // namespace quorvane
