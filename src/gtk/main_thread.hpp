#pragma once
// Running work on the main (GTK) thread from any thread. GTK and WebKit are
// touched on the main thread only.

#include <functional>

namespace quorvane::host {

// Queues `task` on the default main context; the context owns the callable and
// destroys it on the main thread after it ran (or when the loop goes away).
void post_to_main(std::function<void()> task);

// Queues `task` for a later iteration of the main loop even when called on
// the main thread: for work that must not run inside an engine callback.
void run_soon(std::function<void()> task);

}  // namespace quorvane::host
