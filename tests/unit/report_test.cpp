// The lines the program writes on standard error: one whole line per report,
// led by the program's name, even when threads report at once.

#include "base/report.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// What `speak` writes on descriptor 2, read through a pipe as it comes.
std::string stderr_of(const std::function<void()>& speak) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  const int kept = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
  std::string said;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  });
  speak();
  ::dup2(kept, STDERR_FILENO);  // the pipe's last writer goes: the reader ends
  ::close(kept);
  reader.join();
  ::close(ends[0]);
  return said;
}

struct LineCase {
  const char* name;
  std::function<void()> speak;
  std::string line;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ReportLine : public ::testing::TestWithParam<LineCase> {
 protected:
  static void SetUpTestSuite() { set_report_name("quorvane-organizer"); }
};

TEST_P(ReportLine, IsTheNameAndTheMessage) {
  EXPECT_EQ(stderr_of(GetParam().speak), GetParam().line);
}

const std::string kPath = "/home/u/Downloads/report.pdf";
const std::string kLong(1 << 20, 'x');  // more than a pipe takes in one write

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLine,
    ::testing::Values(
        LineCase{"one_part", [] { report("the session bus went away"); },
                 "quorvane-organizer: the session bus went away\n"},
        LineCase{"parts_of_each_kind_joined",
                 [] { report("downloaded ", kPath, std::string_view(" (whole)")); },
                 "quorvane-organizer: downloaded /home/u/Downloads/report.pdf (whole)\n"},
        LineCase{"a_message_given_whole", [] { report_line("Failed to setup app: no display"); },
                 "quorvane-organizer: Failed to setup app: no display\n"},
        LineCase{"empty_message", [] { report_line(""); }, "quorvane-organizer: \n"},
        LineCase{"longer_than_a_pipe_holds", [] { report(kLong); },
                 "quorvane-organizer: " + kLong + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines up to PIPE_BUF bytes stay whole on a pipe, the usual stderr of a
// program started by a desktop session or a test.
TEST(ReportLine, FromThreadsAtOnceStayWhole) {
  set_report_name("quorvane-organizer");
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string said = stderr_of([] {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string body(3000, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) report("thread ", std::to_string(t), " ", body);
      });
    }
    for (auto& thread : threads) thread.join();
  });
  std::map<std::string, int> counts;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) ++counts[line];
  ASSERT_EQ(counts.size(), static_cast<size_t>(kThreads)) << "lines ran into each other";
  for (int t = 0; t < kThreads; ++t) {
    const std::string line = "quorvane-organizer: thread " + std::to_string(t) + " " +
                             std::string(3000, static_cast<char>('a' + t));
    EXPECT_EQ(counts[line], kLines) << "thread " << t;
  }
}

}  // namespace
}  // namespace quorvane
