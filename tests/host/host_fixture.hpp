// The fixture of every host test: a private X server and home for the whole
// run (set up once, before the first test), the main loop run until a
// condition holds, and a watch on the engine objects each test makes, which
// must all be finalized when the test ends. Every test derives from HostTest.

#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace quorvane::host {

using namespace std::chrono_literals;

// QUORVANE_TIME_SCALE (1 by default; the sanitizer runs set more): the
// factor on every wait's cap. Waits still end on their conditions.
double time_scale();

// Runs the main loop until `done` holds or `limit` (times the scale) passes;
// says whether it holds. The loop is gtk_main's own, as in the program, so
// that a window closing (which quits it) is seen as it would be there.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s);

// Objects under watch, through weak references: each leaves the list when it
// is finalized.
class EngineWatch {
 public:
  EngineWatch() = default;
  EngineWatch(const EngineWatch&) = delete;
  EngineWatch& operator=(const EngineWatch&) = delete;
  ~EngineWatch();

  void watch(gpointer object);
  bool empty() const { return alive_.empty(); }
  std::string names() const;  // the types of those still alive

 private:
  static void gone(gpointer self, GObject* object);
  std::map<GObject*, std::string> alive_;
};

// Every web view, web context, user content manager, settings object and
// context menu made while a test runs (by the test or by the program under
// test) is watched from its construction; `watch` adds others (a window).
// At the end of the test, the main loop runs until all are finalized, and
// the test fails naming the types of those that are not.
class HostTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void watch(gpointer object) { watch_.watch(object); }

  // Objects made inside `make` are not watched: those that live for the
  // whole run (the runtime's web context).
  template <typename Make>
  static decltype(auto) for_the_whole_run(Make&& make) {
    const Unwatched scope;
    return make();
  }

 private:
  struct Unwatched {
    Unwatched();
    ~Unwatched();
    Unwatched(const Unwatched&) = delete;
    Unwatched& operator=(const Unwatched&) = delete;
    EngineWatch* kept;
  };
  EngineWatch watch_;
};

}  // namespace quorvane::host
