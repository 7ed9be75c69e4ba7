/*
 * Provides the renderer workaround step, which here does nothing at all.
 */
#include "host/gtk/renderer_guard.hpp"

namespace quorvane::host {

void apply_renderer_workarounds() {}

}  // namespace quorvane::host
