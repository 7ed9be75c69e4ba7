/*
 * Tasks share one queue, and spawn either wakes an idle worker or starts a detached thread.
 * Workers leave after 30 idle seconds, or on stop once the queue is empty, and the destructor
 * waits until threads_ is zero.
 */
#include "runtime/worker_pool.hpp"

#include <chrono>
#include <thread>

#include "runtime/run_task.hpp"

namespace quorvane::host {
namespace {
constexpr auto kIdleLifetime = std::chrono::seconds(30);
}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  all_gone_.wait(lock, [&] { return threads_ == 0; });
}

void WorkerPool::spawn(Task task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // This wakes a worker only when there is an idle one for each queued task, this one included.
  // With 1 idle and 2 queued, a thread starts.
  if (idle_ > static_cast<int>(queue_.size()) - 1) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  std::thread([this] { work(); }).detach();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke =
        wake_.wait_for(lock, kIdleLifetime, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Queued tasks still run during stop; a worker leaves only when the queue is empty.
    if (queue_.empty() && (!woke || stopping_)) break;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_task(task);
    lock.lock();
  }
  --threads_;
  all_gone_.notify_all();
}

}  // namespace quorvane::host
