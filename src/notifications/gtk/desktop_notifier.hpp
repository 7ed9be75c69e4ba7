#pragma once
// The program's one client of the desktop's notification server
// (org.freedesktop.Notifications), over the program's session-bus
// connection (gtk/session_bus.hpp): the pages' notifications and the
// download notices both go through it. It connects when first needed and
// learns whether the server reads markup; a close or a replacement asked
// for before the server gave a notification its id goes once the id is
// known (notification_book.hpp); the server's ActionInvoked and
// NotificationClosed reach the notification's owner alone.
//
// Without a bus or a server the notices are dropped, and the next one tries
// again. When the bus or the server goes away, so do its notifications:
// their owners are told they closed, and the next notice connects anew.
// Main thread only.

#include <functional>
#include <string>

#include "notifications/notice.hpp"
#include "notifications/notification_book.hpp"

namespace quorvane::host {

// What the server tells about one notice. Either may be empty.
struct NoticeOwner {
  // A click on it, with the activation token the server sent just before
  // (empty when it sent none), which lets a window come forward.
  std::function<void(const std::string& activation_token)> clicked;
  // It is gone from the desktop: the user dismissed it, it expired, or the
  // server or the bus went away. Not called after close_notice.
  std::function<void()> closed;
};

// The name of the program that every notice is sent with: its product name,
// from the configuration, given once at start. Until then notices go without
// one.
void name_notices(std::string application);

// Shows `notice`, in the place of `replaces` while that one is showing (the
// desktop shows one notification changing, not a second one). Returns its
// id for close_notice and later replacements.
NoticeId show_notice(Notice notice, NoticeOwner owner, NoticeId replaces = 0);

// Takes it off the desktop, now or once the server has said its id. Its
// owner hears nothing more.
void close_notice(NoticeId notice);

}  // namespace quorvane::host
