#pragma once
// Which of the program's notifications the desktop's notification server is
// showing, by the id it gave each. The server names a notification only in
// its answer to Notify: until that answer comes, a close of it, or another
// notification that is to take its place (Notify's replaces_id), has no id
// to name. Such a step waits here and goes as soon as the id is known, so
// that a page closing a notification or replacing it by its tag at once is
// never shown a second one. Pure: the GTK client (gtk/desktop_notifier.hpp)
// sends the steps and reports the answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane::host {

using NoticeId = std::uint64_t;  // ours, from 1; 0 is none
using ServerId = std::uint32_t;  // the server's; 0 is none

// A call to make on the server.
struct ServerStep {
  enum class Call { notify, close };
  Call call;
  NoticeId notice = 0;  // notify: whose texts to send
  ServerId id = 0;      // notify: the one it replaces, or 0; close: the one to close
  friend bool operator==(const ServerStep&, const ServerStep&) = default;
};

// What an operation changed: steps to send in this order, and notices whose
// owners are done with (replaced, closed by them, never shown, or forgotten
// to keep the book bounded); nobody is told about those.
struct BookChange {
  std::vector<ServerStep> steps;
  std::vector<NoticeId> done;
};

class NotificationBook {
 public:
  // Notifications a server keeps showing (some never close them) are
  // forgotten, oldest first, beyond this many: a click on one then does
  // nothing.
  static constexpr std::size_t kMostShown = 64;

  // A new notice, in place of `replaces` while that one is the book's.
  NoticeId add(NoticeId replaces, BookChange& change);

  // The server's answer to the Notify of `notice`: its id, or 0 when it
  // refused it or did not answer.
  BookChange answered(NoticeId notice, ServerId id);

  // Its owner closes it.
  BookChange close(NoticeId notice);

  // The notice the server means by `id`, while it shows it.
  std::optional<NoticeId> shown_as(ServerId id) const;

  // The server closed `id` (the user dismissed it, it expired): forgotten,
  // and whose it was, for its owner to be told.
  std::optional<NoticeId> closed_by_server(ServerId id);

  // The server or the bus went away, and with it every notification: all
  // forgotten, and whose they were.
  std::vector<NoticeId> forget_all();

 private:
  struct Entry {
    NoticeId notice;
    // sent: Notify went, no answer yet. behind: its Notify waits for the id
    // of `behind`, which it replaces. shown: the server answered with `id`.
    enum class Stage { sent, behind, shown } stage;
    NoticeId behind = 0;
    ServerId id = 0;
    // Closed or replaced by its owner before the server answered: kept only
    // for its id, which goes to the notice behind it, or else is closed.
    bool owned = true;
  };

  Entry* find(NoticeId notice);
  Entry* find_behind(NoticeId notice);
  void erase(NoticeId notice);
  void forget_oldest_beyond_bound(BookChange& change);

  std::vector<Entry> entries_;  // oldest first
  NoticeId last_ = 0;
};

}  // namespace quorvane::host
