#pragma once
// The async worker pool: tasks that may block for a long time (a dialog open
// until the user closes it). A task never waits for a free worker: when every
// worker is busy the pool starts another, and idle workers end after a while.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quorvane::host {

class WorkerPool {
 public:
  using Task = std::function<void()>;

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for running tasks to end.
  ~WorkerPool();

  void spawn(Task task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_gone_;
  std::deque<Task> queue_;
  int idle_ = 0;
  int threads_ = 0;
  bool stopping_ = false;
};

}  // namespace quorvane::host
