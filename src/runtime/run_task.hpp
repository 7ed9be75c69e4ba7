#pragma once
// How the serial queue and the worker pool run one task on their thread,
// with their lock let go.

#include <functional>

namespace quorvane::host {

// A task's failure is its own: the ones after it still run. Its captures go
// once it has run, before the thread takes the next, so that what tasks hold
// is released in the order they ran, and outside the lock.
inline void run_task(std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // Nobody to tell: the task answers for itself.
  }
  task = nullptr;
}

}  // namespace quorvane::host
