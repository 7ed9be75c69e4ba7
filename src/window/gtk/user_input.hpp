#pragma once
// The user's presses on a view, as user_activation.hpp counts them: the
// keys, mouse buttons and touches that reach its page. The window's own
// keys (F5, F6, Ctrl+F …), taken before the page sees them, do not count.

#include <webkit2/webkit2.h>

#include "window/user_activation.hpp"

namespace quorvane::host {

// Watches the view for as long as it lives; once is enough.
void watch_user_input(WebKitWebView* view);

// The view's; a view never watched has had no input.
UserActivation& user_activation(WebKitWebView* view);

}  // namespace quorvane::host
