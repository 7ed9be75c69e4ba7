/*
 * Keeps the times of recent restarts and allows one more while fewer than restarts_ fall within
 * window_.
 */
#include "window/restart_budget.hpp"

namespace quorvane::host {

bool RestartBudget::try_spend(Clock::time_point now) {
  while (!spent_.empty() && now - spent_.front() >= window_) spent_.pop_front();
  if (spent_.size() >= restarts_) return false;
  spent_.push_back(now);
  return true;
}

}  // namespace quorvane::host
