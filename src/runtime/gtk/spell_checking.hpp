#pragma once
// Spelling is checked in the page's text fields, in the desktop's languages
// (spelling_languages.hpp), by the engine's own checker: it underlines
// misspelled words and puts its corrections first in their context menu,
// with "Ignore Spelling" and "Learn Spelling".
//
// Loading a dictionary takes the main thread a good tenth of a second, so it
// is done after the start rather than in it: once a page of the application
// (or the error page) has finished loading, not while the window opens or
// while the start page hands over to the application.

#include <webkit2/webkit2.h>

namespace quorvane::host {

// Turns spell checking on for every view of `context`, soon, at idle, the
// first time it is called for that context; later calls do nothing.
void check_spelling_soon(WebKitWebContext* context);

}  // namespace quorvane::host
