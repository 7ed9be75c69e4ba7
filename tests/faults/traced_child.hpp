#pragma once
// A child process that stops at every system call it makes (entry and exit),
// so that a test can kill it, or hold it, at each point of what it does in
// turn: no timing, no chance. Linux ptrace.

#include <errno.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace quorvane::testing {

class TracedChild {
 public:
  // Starts `body` in a child, stopped before it begins. Its return value is
  // the child's exit status.
  explicit TracedChild(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kCannotTrace);
      ::raise(SIGSTOP);
      ::_exit(body());
    }
    int status = 0;
    if (!wait_for(status)) throw std::runtime_error("waitpid failed");
    if (!WIFSTOPPED(status)) {
      end(status);
      traced_ = false;
      return;
    }
    const auto options = static_cast<uintptr_t>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the options as its data pointer
    traced_ = ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, reinterpret_cast<void*>(options)) == 0;
  }

  ~TracedChild() {
    if (running()) kill();
  }
  TracedChild(const TracedChild&) = delete;
  TracedChild& operator=(const TracedChild&) = delete;

  // False where this system refuses tracing (a container's policy).
  bool traced() const { return traced_; }
  bool running() const { return pid_ > 0 && !ended_; }
  int stops() const { return stops_; }

  // Lets the child run to its next system-call stop; false once it ended.
  bool step() {
    int signal_to_pass = 0;
    while (running()) {
      const auto data = static_cast<uintptr_t>(signal_to_pass);
      // NOLINTNEXTLINE(performance-no-int-to-ptr): and the signal to pass on as the same
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(data)) != 0) {
        throw std::runtime_error("ptrace failed");
      }
      int status = 0;
      if (!wait_for(status) || WIFEXITED(status) || WIFSIGNALED(status)) {
        end(status);
        return false;
      }
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        ++stops_;
        return true;
      }
      signal_to_pass = WSTOPSIG(status);  // an ordinary signal: deliver it
    }
    return false;
  }

  // Runs to its `n`-th stop; false when it ended before.
  bool run_to(int n) {
    while (stops_ < n) {
      if (!step()) return false;
    }
    return true;
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    wait_for(status);
    end(status);
  }

  // Lets it run to its end; its exit status, or -1 when it did not exit.
  int finish() {
    while (step()) {
    }
    return exit_status_;
  }

 private:
  static constexpr int kCannotTrace = 125;

  bool wait_for(int& status) {
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  void end(int status) {
    ended_ = true;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exit_status_ == kCannotTrace) traced_ = false;
  }

  pid_t pid_ = -1;
  bool traced_ = true;
  bool ended_ = false;
  int stops_ = 0;
  int exit_status_ = -1;
};

}  // namespace quorvane::testing
