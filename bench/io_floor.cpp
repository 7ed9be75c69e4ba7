// The floor for the large-text figures: a plain read or write of a whole file
// with POSIX calls, timed in process. Prints {"ms": .., "bytes": .., "peak_rss_kib": ..}.
//   quorvane-bench-io read FILE
//   quorvane-bench-io write FILE SOURCE   (SOURCE's bytes are loaded first, untimed)
//   quorvane-bench-io write-sync FILE SOURCE   the same, then fsync (what a safe save pays)
//   quorvane-bench-io all FILE SOURCE   read SOURCE, then write FILE without and with
//       fsync from that buffer: one line per step, as the three modes would print them
//       (the writes' buffer is already in memory either way), for one load of SOURCE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool read_all(const char* path, std::string& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

bool write_all(const char* path, const std::string& data, bool sync) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  if (sync && ::fsync(fd) != 0) {
    ::close(fd);
    return false;
  }
  return ::close(fd) == 0;
}

// This process's own peak: getrusage's ru_maxrss would also count the peak of
// the process that exec'd it (Linux carries it over exec).
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

void print(double ms, size_t bytes) {
  std::printf("{\"ms\": %.3f, \"bytes\": %zu, \"peak_rss_kib\": %ld}\n", ms, bytes, peak_rss_kib());
}

double ms_since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool reading = argc == 3 && mode == "read";
  const bool sync = argc == 4 && mode == "write-sync";
  const bool writing = sync || (argc == 4 && mode == "write");
  const bool every = argc == 4 && mode == "all";
  if (!reading && !writing && !every) {
    std::fprintf(
        stderr,
        "usage: quorvane-bench-io read FILE | write[-sync] FILE SOURCE | all FILE SOURCE\n");
    return 2;
  }
  std::string data;
  if (every) {
    auto started = std::chrono::steady_clock::now();
    if (!read_all(argv[3], data)) return 1;
    print(ms_since(started), data.size());
    for (const bool with_sync : {false, true}) {
      started = std::chrono::steady_clock::now();
      if (!write_all(argv[2], data, with_sync)) return 1;
      print(ms_since(started), data.size());
    }
    return 0;
  }
  if (writing && !read_all(argv[3], data)) return 1;
  const auto started = std::chrono::steady_clock::now();
  const bool ok = reading ? read_all(argv[2], data) : write_all(argv[2], data, sync);
  const double took = ms_since(started);
  if (!ok) return 1;
  print(took, data.size());
  return 0;
}
