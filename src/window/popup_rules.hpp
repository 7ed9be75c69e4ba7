#pragma once
// Which window.open calls get a window of their own. Pure: the popup code
// hands in what the engine reports.
//
// Sign-in flows ("Sign in with …") open a small window with window.open,
// talk to it through opener and postMessage, and expect it to close itself.
// Such a popup is a remote page like any other. Only a script's window.open
// made during a user's click gets one, as browsers do; links and forms meant
// for a new window go to the link opener instead and never open a window.
// The host's own pages open none: a new window's first, blank document has
// its opener's origin, and so would have local rights.

#include <string_view>

namespace quorvane::host {

// What a new window shows before its first page commits: a blank document,
// never one of the host's own pages.
inline constexpr std::string_view kPopupFirstPage = "about:blank";

// Popups open at once, for the program's window and all its popups: a
// sign-in flow needs one, and a page that opens more on every click is
// flooding the desktop.
inline constexpr unsigned kMaxOpenPopups = 5;

struct PopupRequest {
  bool opened_by_script = false;   // window.open, not a link or a form
  bool user_gesture = false;       // made while the page handled a user's click or key
  bool activation_unspent = true;  // that click or key has opened no window yet
  unsigned open_popups = 0;        // popups of the program's window open now
  std::string_view opener_page;    // the top-level page of the view that asks
  std::string_view target;         // the popup's first address ("" for none)
};

bool may_open_popup(const PopupRequest& request);

}  // namespace quorvane::host
