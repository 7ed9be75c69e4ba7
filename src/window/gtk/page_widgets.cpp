/*
 * Attaches the host's own versions of the widgets a page fills for one view: script dialogs,
 * option lists, tooltips, file choosers and sign-in.
 */
#include "window/gtk/page_widgets.hpp"

#include "window/gtk/file_chooser_guard.hpp"
#include "window/gtk/option_menus.hpp"
#include "window/gtk/script_dialogs.hpp"
#include "window/gtk/sign_in_dialog.hpp"
#include "window/gtk/tooltip_guard.hpp"

namespace quorvane::host {

void bound_page_widgets(GtkWindow* window, WebKitWebView* view) {
  guard_script_dialogs(window, view);
  guard_option_menus(view);
  guard_tooltips(view);
  guard_file_choosers(window, view);
  guard_sign_in(window, view);
}

}  // namespace quorvane::host
