// The test harness program (the real program with a start page that runs a
// plan of invocations) with a probe on its main loop, for bench/run's stall
// figure: how long the window could neither paint nor take input while a
// command ran.
//
// A high-priority timeout on the default main context, which GTK's loop and
// the engine's callbacks share, asks to run every kTickMs. Each time it runs
// late by more than kReportedMs, it appends "<start> <length>" (microseconds
// of CLOCK_MONOTONIC, the clock of Python's time.monotonic) to the file named
// by QUORVANE_STALL_LOG: the main thread was busy that long without coming
// back to its loop.

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "app/run.hpp"

namespace quorvane::embedded {
extern const std::string_view harness_html;
}

namespace {

constexpr guint kTickMs = 2;
constexpr gint64 kReportedMs = 5;

struct Probe {
  std::FILE* log = nullptr;
  gint64 last = 0;
};

gboolean on_tick(gpointer data) noexcept {
  auto& probe = *static_cast<Probe*>(data);
  const gint64 now = g_get_monotonic_time();
  const gint64 late = now - probe.last - gint64{kTickMs} * 1000;
  if (late > kReportedMs * 1000) {
    const gint64 due = probe.last + gint64{kTickMs} * 1000;
    std::fprintf(probe.log, "%lld %lld\n", static_cast<long long>(due),
                 static_cast<long long>(late));
    std::fflush(probe.log);
  }
  probe.last = now;
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  if (const char* path = std::getenv("QUORVANE_STALL_LOG")) {
    auto* probe = new Probe{std::fopen(path, "w"), g_get_monotonic_time()};
    if (probe->log == nullptr) {
      std::perror(path);
      return 2;
    }
    // Attached before the toolkit starts: the loop it runs is this context's.
    g_timeout_add_full(G_PRIORITY_HIGH, kTickMs, on_tick, probe, nullptr);
  }
  quorvane::run_with_start_page(quorvane::embedded::harness_html);
}
