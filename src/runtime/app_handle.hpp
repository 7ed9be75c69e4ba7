#pragma once
// What commands reach of the running application: its managed state and the
// async worker pool.

#include "runtime/managed_state.hpp"
#include "runtime/worker_pool.hpp"

namespace quorvane::host {

class AppHandle {
 public:
  AppHandle(ManagedState& state, WorkerPool& pool) : state_(state), pool_(pool) {}

  template <class T>
  T& state() const {
    return state_.get<T>();
  }
  template <class T>
  T* try_state() const {
    return state_.find<T>();
  }

  void spawn(WorkerPool::Task task) const { pool_.spawn(std::move(task)); }

 private:
  ManagedState& state_;
  WorkerPool& pool_;
};

}  // namespace quorvane::host
