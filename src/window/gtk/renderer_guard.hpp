#pragma once

namespace quorvane::host {

// Engine settings for machines where the default renderer is known to show an
// empty window. Called before GTK and WebKit start.
void apply_renderer_workarounds();

}  // namespace quorvane::host
