#include "base/report.hpp"

#include <errno.h>
#include <unistd.h>

#include <atomic>

namespace quorvane {
namespace {

// Every name set is kept for the life of the process, since a thread may be
// reporting with it; each links to the one before so that none is lost.
struct ReportName {
  std::string text;
  const ReportName* earlier;
};

std::atomic<const ReportName*> report_name{nullptr};

}  // namespace

void set_report_name(std::string_view program_name) {
  const ReportName* earlier = report_name.load(std::memory_order_acquire);
  auto* name = new ReportName{std::string(program_name), earlier};
  while (!report_name.compare_exchange_weak(earlier, name, std::memory_order_acq_rel)) {
    name->earlier = earlier;
  }
}

void report_line(std::string_view message) {
  std::string line;
  if (const ReportName* name = report_name.load(std::memory_order_acquire)) {
    line.append(name->text).append(": ");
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
