#include "runtime/serial_queue.hpp"

#include <utility>

#include "runtime/run_task.hpp"

namespace quorvane::host {

SerialQueue::~SerialQueue() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(pending_);
  }
  wake_.notify_all();
  // Outside the lock: a dropped task's captures may post work of their own
  // (here, or to the main loop) as they go.
  dropped.clear();
  if (worker_.joinable()) worker_.join();
}

bool SerialQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      pending_.push_back(std::move(task));
      if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
      wake_.notify_one();
      return true;
    }
  }
  return false;  // `task` is destroyed as this returns, outside the lock
}

bool SerialQueue::stop(std::chrono::milliseconds patience) {
  std::deque<Task> dropped;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  dropped.swap(pending_);
  lock.unlock();
  wake_.notify_all();
  dropped.clear();
  lock.lock();
  return idle_.wait_for(lock, patience, [&] { return !busy_; });
}

void SerialQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;
    Task task = std::move(pending_.front());
    pending_.pop_front();
    busy_ = true;
    lock.unlock();
    run_task(task);
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace quorvane::host
