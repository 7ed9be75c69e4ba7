#pragma once
// What a window does when its page cannot be shown: which failed loads get
// the error page, where that page stands, what its Reload loads, which
// answers of a server the start page may not hand over to, and what follows
// a web process that ended. Pure: the window's GTK side
// (gtk/page_recovery.hpp) hands in what the engine reports and does what
// these say.

#include <optional>
#include <string>
#include <string_view>

#include "window/restart_budget.hpp"

namespace quorvane::host {

// The error page's headings, `product` naming the program: a page that did
// not open, and the remote application that the start page could not hand
// the window over to.
std::string page_not_opened(std::string_view product);
std::string application_not_opened(std::string_view product);

// How the engine says a load failed.
enum class LoadFailure {
  cancelled,              // another load replaced it
  interrupted_by_policy,  // it became a download, or the window refused its answer
  other,                  // anything else: the page is not there
};

// Whether the failure leaves the user without a page (and so gets the error
// page): a load replaced by another, or turned into a download, failed nobody.
bool failure_shows_error_page(LoadFailure failure);

// Where an error page for `failed_uri` stands and what address it names.
// It stands at the failed address only when that is a web page's, so that
// it has that page's (remote) rights and nothing more; else on a blank page,
// never at the host's own origin. Only a web address means something to the
// user, so no other is named.
struct ErrorPagePlace {
  std::string content_uri;
  std::string address;  // "" when none is named
};
ErrorPagePlace error_page_place(std::string_view failed_uri);

// What the error page's Reload loads: the failed page when it is a web
// page, else the window's start page.
std::string retry_target(std::string_view failed_uri, std::string_view start_uri);

// A main-frame answer of a server, while the host's own page hands the
// window over to the remote application (or the error page tries again).
struct HandOverAnswer {
  unsigned status = 200;
  bool shown_as_page = true;  // the engine shows its type (not a download)
};

// The error page's message when the answer leaves nothing to show (204, 205,
// a file): the page with local rights, or the error page, would otherwise
// stay in place saying nothing. Nothing when the answer may be shown.
std::optional<std::string> refused_hand_over(const HandOverAnswer& answer);

// How a web process ended.
enum class PageEnd {
  by_host,        // the program ended it (a window closing)
  crashed,        // it ended unexpectedly
  out_of_memory,  // the system's memory limit ended it
};

enum class CrashAnswer {
  nothing,     // the program ended it itself
  reload,      // the page comes back by itself
  error_page,  // the error page, with the heading and message
};

struct CrashRecovery {
  CrashAnswer answer = CrashAnswer::nothing;
  std::string heading;
  std::string_view message;
};

// What follows a web process ending, while a load was `opening` or not. The
// engine ends its web process itself when a server redirects a page to a
// local file, before any policy question: reloading would only do that
// again, so a page that stops while it opens gets the error page at once. A
// crashed page comes back a few times a minute (`restarts`, spent at `now`);
// one that keeps crashing gets the error page, its heading naming `product`
// where it names the program.
CrashRecovery recover_from_crash(std::string_view product, PageEnd end, bool opening,
                                 RestartBudget& restarts, RestartBudget::Clock::time_point now);

}  // namespace quorvane::host
