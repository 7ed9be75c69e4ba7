/*
 * Checks DataFolderLock, which lets one holder at a time own a data folder. try_take answers at
 * once, with an empty optional when the folder is already held; wait_for blocks until the holder
 * lets go; a folder that cannot be locked gives an error naming it. A waiter runs on a second
 * thread, and a holder runs in a forked child.
 */
#include "runtime/data_folder_lock.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "temp_dir.hpp"

namespace quorvane::host {
namespace {

using testing::TempDir;

TEST(DataFolderLock, OneHolderAtATimeAndTheNextWaitsForItToGo) {
  TempDir dir;
  auto first = DataFolderLock::try_take(dir.str());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().has_value());

  auto second = DataFolderLock::try_take(dir.str());
  ASSERT_TRUE(second.ok()) << second.error();
  // A second take is refused even from the same process that holds the lock.
  EXPECT_FALSE(second.value().has_value()) << "taken twice";

  auto waiting =
      std::async(std::launch::async, [&] { return DataFolderLock::wait_for(dir.str()); });
  // After 100 ms the waiter must still be blocked; get() may only return once the holder is reset
  // below.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "the waiter did not wait";
  first.value().reset();  // the holder goes
  auto taken = waiting.get();
  EXPECT_TRUE(taken.ok()) << taken.error();
}

TEST(DataFolderLock, GoesWithTheProcessThatHeldIt) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = DataFolderLock::try_take(dir.str());
    // The child reports through the pipe whether it holds the lock, then stays alive holding it
    // until the parent kills it.
    const char byte = held.ok() && held.value() ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    pause();  // until killed
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  auto while_held = DataFolderLock::try_take(dir.str());
  ASSERT_TRUE(while_held.ok());
  EXPECT_FALSE(while_held.value().has_value());
  kill(child, SIGKILL);
  // Reaping the child makes sure it is gone before the lock is tried again.
  waitpid(child, nullptr, 0);
  auto after = DataFolderLock::try_take(dir.str());
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after.value().has_value()) << "a killed holder kept the folder";
  close(ready[0]);
  close(ready[1]);
}

TEST(DataFolderLock, AMissingFolderIsAFailureThatNamesIt) {
  TempDir dir;
  auto taken = DataFolderLock::try_take(dir.str() + "/none");
  ASSERT_FALSE(taken.ok());
  EXPECT_NE(taken.error().find(dir.str() + "/none"), std::string::npos) << taken.error();
}

}  // namespace
}  // namespace quorvane::host
