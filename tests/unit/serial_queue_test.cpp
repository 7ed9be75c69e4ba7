#include "runtime/serial_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvane::host {
namespace {

// Lets a test see when a task's captures are let go without it having run.
struct Released {
  explicit Released(std::atomic<int>* count) : count(count) {}
  ~Released() { ++*count; }
  std::atomic<int>* count;
};

// Posts a task that fulfils the returned future, and waits for it: every task
// posted before has then finished.
void drain(SerialQueue& queue) {
  std::promise<void> done;
  auto finished = done.get_future();
  ASSERT_TRUE(queue.post([&done] { done.set_value(); }));
  finished.get();
}

TEST(SerialQueue, RunsEachTaskOnceInPostingOrderOnOneOtherThread) {
  SerialQueue queue;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(queue.post([&, i] {
      ran.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  }
  drain(queue);
  ASSERT_EQ(ran.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ran[i], i);
  for (const auto id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(SerialQueue, PostReturnsAtOnceAndTheNextTaskWaitsForTheRunningOne) {
  SerialQueue queue;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_done = false;
  std::atomic<bool> second_saw_first_done = false;
  ASSERT_TRUE(queue.post([&, released] {
    released.wait();
    first_done = true;
  }));
  std::promise<void> second_ran;
  auto second = second_ran.get_future();
  ASSERT_TRUE(queue.post([&] {
    second_saw_first_done = first_done.load();
    second_ran.set_value();
  }));
  // Both posts came back while the first task is still blocked.
  EXPECT_FALSE(first_done);
  release.set_value();
  second.get();
  EXPECT_TRUE(second_saw_first_done);
}

TEST(SerialQueue, ATaskThatThrowsEndsOnlyItself) {
  SerialQueue queue;
  std::vector<int> ran;
  ASSERT_TRUE(queue.post([&] { ran.push_back(1); }));
  ASSERT_TRUE(queue.post([] { throw std::runtime_error("fails"); }));
  ASSERT_TRUE(queue.post([] { throw 42; }));
  ASSERT_TRUE(queue.post([&] { ran.push_back(2); }));
  drain(queue);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, PostsFromManyThreadsEachRunOnceInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kEach = 500;
  SerialQueue queue;
  std::vector<std::pair<int, int>> ran;  // (poster, sequence), written by the queue only
  {
    std::vector<std::jthread> posters;
    posters.reserve(kPosters);
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          EXPECT_TRUE(queue.post([&ran, p, i] { ran.emplace_back(p, i); }));
        }
      });
    }
  }
  drain(queue);
  ASSERT_EQ(ran.size(), static_cast<size_t>(kPosters * kEach));
  std::vector<int> next(kPosters, 0);
  for (const auto& [poster, sequence] : ran) {
    EXPECT_EQ(sequence, next[poster]) << "poster " << poster;
    next[poster] = sequence + 1;
  }
  for (int p = 0; p < kPosters; ++p) EXPECT_EQ(next[p], kEach);
}

TEST(SerialQueue, TasksReleaseTheirCapturesBeforeTheNextOneRuns) {
  SerialQueue queue;
  std::atomic<int> released = 0;
  int seen_by_second = -1;
  auto held = std::make_shared<Released>(&released);
  ASSERT_TRUE(queue.post([held] {}));
  held.reset();
  ASSERT_TRUE(queue.post([&] { seen_by_second = released.load(); }));
  drain(queue);
  EXPECT_EQ(seen_by_second, 1);
}

// At exit: the running task finishes, the ones behind it are destroyed unrun
// (an invocation among their captures answers as dropped), and work posted
// while the queue goes away is refused the same way.
TEST(SerialQueue, DestructionWaitsForTheRunningTaskAndDropsThePendingOnes) {
  auto queue = std::make_unique<SerialQueue>();
  SerialQueue* const raw = queue.get();  // the unique_ptr is emptied before the destructor runs
  std::promise<void> started, release;
  auto running = started.get_future();
  auto released = release.get_future();
  std::atomic<bool> finished = false;
  std::atomic<int> dropped = 0;
  std::atomic<int> ran_behind = 0;
  std::atomic<bool> late_post_taken = true;

  ASSERT_TRUE(raw->post([&] {
    started.set_value();
    released.wait();
    auto late = std::make_shared<Released>(&dropped);
    late_post_taken = raw->post([late, &ran_behind] { ++ran_behind; });
    finished = true;
  }));
  constexpr int kBehind = 3;
  for (int i = 0; i < kBehind; ++i) {
    auto capture = std::make_shared<Released>(&dropped);
    ASSERT_TRUE(raw->post([capture, &ran_behind] { ++ran_behind; }));
  }
  running.get();

  std::thread destroyer([&] { queue.reset(); });
  // The tasks behind go while the running one is still blocked.
  while (dropped.load() < kBehind) std::this_thread::yield();
  EXPECT_FALSE(finished);
  release.set_value();
  destroyer.join();

  EXPECT_TRUE(finished);
  EXPECT_FALSE(late_post_taken);
  EXPECT_EQ(ran_behind, 0);
  EXPECT_EQ(dropped, kBehind + 1);
}

TEST(SerialQueue, StopAtExitLetsTheRunningTaskFinishAndDropsTheRest) {
  SerialQueue queue;
  std::promise<void> started;
  std::atomic<bool> saved{false};
  std::atomic<int> ran_behind{0};
  ASSERT_TRUE(queue.post([&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a file being written
    saved = true;
  }));
  ASSERT_TRUE(queue.post([&] { ++ran_behind; }));
  started.get_future().get();
  EXPECT_TRUE(queue.stop(std::chrono::minutes(1)));
  EXPECT_TRUE(saved);
  EXPECT_EQ(ran_behind, 0);
  EXPECT_FALSE(queue.post([] {}));
}

TEST(SerialQueue, StopAtExitGivesUpOnATaskThatNeverEnds) {
  auto queue = std::make_unique<SerialQueue>();
  std::promise<void> started, release;
  auto released = release.get_future();
  ASSERT_TRUE(queue->post([&] {
    started.set_value();
    released.wait();  // a read of a pipe nobody writes
  }));
  started.get_future().get();
  EXPECT_FALSE(queue->stop(std::chrono::milliseconds(10)));
  release.set_value();
  queue.reset();
}

TEST(SerialQueue, AQueueThatNeverRanOrHasGoneIdleEndsAtOnce) {
  { SerialQueue unused; }
  SerialQueue used;
  drain(used);
  // The destructor at the end of this test must not wait for more work.
}

}  // namespace
}  // namespace quorvane::host
