#pragma once
// The pages' permission requests (notifications, location, camera,
// microphone and the rest), asked in the window and remembered per origin,
// and the desktop notifications that granted pages show. What is asked and
// what is refused outright is host/permission_rules.hpp; how granted pages'
// notifications reach the desktop, desktop_notifications.hpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quorvane::host {

// Reads the answers kept in `data_folder`/permissions.json (a file that
// cannot be read is ignored, with a note on standard error), hands the
// notification answers to the engine now and before each new web process,
// and keeps them, with the file to update, for the context's views.
void remember_permission_answers(WebKitWebContext* context, const std::string& data_folder);

// Answers the view's permission requests: remembered answers at once, new
// questions in a bar above the view naming the page's origin, one question
// at a time, with Allow, Block and a close button (Escape: not remembered).
// The bar takes the keyboard focus on its text, so a key already on its way
// answers nothing; Tab reaches Allow, then Block. A page that goes (another
// page commits, the web process ends) takes its unanswered questions with
// it, refused and not remembered. The view's notifications go to the
// desktop, and a click on one presents `window`.
//
// The bar goes into the vertical box holding the view, or into one put in
// the view's place when its parent holds only the view (a window, an
// overlay's main child). Call it once the view is in place; the guard lives
// as long as the view.
void guard_permission_requests(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::host
