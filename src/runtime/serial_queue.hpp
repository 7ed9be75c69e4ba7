#pragma once
// Work that runs one piece at a time, in the order it was posted, on a thread
// of its own: a window's commands. A long one (a file of hundreds of MiB, a
// folder on a slow network file system) then keeps the queue busy, not the
// window, and the commands asked after it still answer after it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane::host {

class SerialQueue {
 public:
  using Task = std::function<void()>;

  SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;
  // Takes no more work. Tasks not started yet are destroyed without running,
  // so whatever they hold (an invocation) answers as dropped; the running task
  // is waited for. Not to be called from one of the queue's own tasks.
  ~SerialQueue();

  // Runs `task` after every task posted before it, and never at the same time
  // as another. Exceptions a task throws end that task only. Returns false,
  // with the task destroyed unrun, once the queue is being destroyed.
  bool post(Task task);

  // For the program's exit: takes no more work, drops the tasks not started
  // and waits up to `patience` for the running one (a file being written),
  // without joining the thread. Returns whether the queue is idle.
  bool stop(std::chrono::milliseconds patience);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> pending_;
  std::condition_variable idle_;
  bool stopping_ = false;
  bool busy_ = false;   // a task is running
  std::thread worker_;  // started by the first post: a window that runs no command has none
};

}  // namespace quorvane::host
