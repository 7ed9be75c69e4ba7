#include "base/report.hpp"

#include <errno.h>
#include <unistd.h>

#include <atomic>

namespace quorvane {
namespace {

std::atomic<const std::string*> report_name{nullptr};

}  // namespace

void set_report_name(std::string_view program_name) {
  // Kept for the life of the process: a thread may be reporting with it.
  report_name.store(new std::string(program_name), std::memory_order_release);
}

void report_line(std::string_view message) {
  std::string line;
  if (const std::string* name = report_name.load(std::memory_order_acquire)) {
    line.append(*name).append(": ");
  }
  line.append(message).push_back('\n');
  // One write for the line: the kernel keeps it whole against other writers
  // on a pipe up to PIPE_BUF bytes, and on a file or terminal at any length.
  // A longer line that a pipe takes in pieces is finished here.
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to say it
    written += static_cast<size_t>(n);
  }
}

}  // namespace quorvane
