/*
 * Keeps every entry in one vector, oldest first, and turns each owner or server event into a
 * BookChange of server calls and finished notices. add makes an entry sent, or behind one whose id
 * is not known yet; answered then makes it shown or hands its id to the entry behind it; close and
 * closed_by_server remove entries. Lookups scan the vector linearly. forget_oldest_beyond_bound
 * runs after add and after each answer that makes an entry shown, so no more than kMostShown shown
 * entries stay.
 */
#include "notifications/notification_book.hpp"

#include <algorithm>

namespace quorvane::host {

NotificationBook::Entry* NotificationBook::find(NoticeId notice) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.notice == notice; });
  return it == entries_.end() ? nullptr : &*it;
}

NotificationBook::Entry* NotificationBook::find_behind(NoticeId notice) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.stage == Entry::Stage::behind && e.behind == notice;
  });
  return it == entries_.end() ? nullptr : &*it;
}

void NotificationBook::erase(NoticeId notice) {
  std::erase_if(entries_, [&](const Entry& e) { return e.notice == notice; });
}

NoticeId NotificationBook::add(NoticeId replaces, BookChange& change) {
  // last_ starts at 0, so ids begin at 1 and 0 stays free to mean none; the third add returns 3.
  const NoticeId notice = ++last_;
  Entry added{.notice = notice, .stage = Entry::Stage::sent};
  // 0 skips the lookup, since no notice has that id.
  Entry* old = replaces ? find(replaces) : nullptr;
  if (old && !old->owned) old = nullptr;  // closed already: nothing to replace
  const bool replacing = old != nullptr;
  if (!old) {
    change.steps.push_back({ServerStep::Call::notify, notice, 0});
  } else if (old->stage == Entry::Stage::shown) {
    // The server swaps the shown one in place by its id, so its entry goes at once: a shown old
    // entry with id 7 gives notify(notice, 7).
    change.steps.push_back({ServerStep::Call::notify, notice, old->id});
    erase(replaces);
  } else if (old->stage == Entry::Stage::sent) {
    // Its id is not known yet: this one waits for it.
    added.stage = Entry::Stage::behind;
    added.behind = replaces;
    // The old entry stays only to receive its id, which answered hands to this one through
    // find_behind.
    old->owned = false;
  } else {
    // Never sent: this one waits in its place.
    added.stage = Entry::Stage::behind;
    // Takes over the old entry's wait, so only one entry ever waits on a given sent one.
    added.behind = old->behind;
    erase(replaces);
  }
  // The owner of the replaced notice is done with it, whichever branch ran.
  if (replacing) change.done.push_back(replaces);
  entries_.push_back(added);
  forget_oldest_beyond_bound(change);
  return notice;
}

void NotificationBook::forget_oldest_beyond_bound(BookChange& change) {
  const auto shown = [](const Entry& e) { return e.stage == Entry::Stage::shown; };
  // Only shown entries count; sent and behind ones hold no server id yet.
  if (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), shown)) <=
      kMostShown) {
    return;
  }
  // Dropping one is enough, since a shown entry is added at most one at a time; oldest first order
  // makes find_if hit the oldest.
  const auto oldest = std::find_if(entries_.begin(), entries_.end(), shown);
  change.done.push_back(oldest->notice);
  entries_.erase(oldest);
}

BookChange NotificationBook::answered(NoticeId notice, ServerId id) {
  BookChange change;
  Entry* entry = find(notice);
  // Late or duplicate answers, or answers for notices already erased, change nothing.
  if (!entry || entry->stage != Entry::Stage::sent) return change;
  const bool owned = entry->owned;
  if (Entry* next = find_behind(notice)) {
    // Replaced meanwhile: the next one takes its place now, or is a new one
    // if it never showed.
    next->stage = Entry::Stage::sent;
    next->behind = 0;
    change.steps.push_back({ServerStep::Call::notify, next->notice, id});
    // The sent entry goes; its id now belongs to next.
    erase(notice);
  } else if (id == 0) {
    // A refused notice was never shown; if it was disowned, close or add already reported it done.
    if (owned) change.done.push_back(notice);
    erase(notice);
  } else if (!owned) {
    // Closed meanwhile, or replaced by one closed since.
    change.steps.push_back({ServerStep::Call::close, 0, id});
    erase(notice);
  } else {
    entry->stage = Entry::Stage::shown;
    entry->id = id;
    // A server may answer a replacement with another notification's id.
    std::erase_if(entries_, [&](const Entry& e) {
      // Notice 5 answered with id 9 while notice 3 is shown as 9: notice 3 is erased and reported
      // done, so shown_as(9) finds only one.
      const bool same = e.notice != notice && e.stage == Entry::Stage::shown && e.id == id;
      if (same) change.done.push_back(e.notice);
      return same;
    });
    forget_oldest_beyond_bound(change);
  }
  return change;
}

BookChange NotificationBook::close(NoticeId notice) {
  BookChange change;
  Entry* entry = find(notice);
  // Unknown or disowned notices are ignored, so closing twice reports done once.
  if (!entry || !entry->owned) return change;
  change.done.push_back(notice);
  switch (entry->stage) {
    case Entry::Stage::shown:
      change.steps.push_back({ServerStep::Call::close, 0, entry->id});
      erase(notice);
      break;
    case Entry::Stage::sent:
      // Closed once its id is known.
      entry->owned = false;
      break;
    case Entry::Stage::behind:
      // Never sent; what it was to replace is closed once its id is known.
      erase(notice);
      break;
  }
  return change;
}

std::optional<NoticeId> NotificationBook::shown_as(ServerId id) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.stage == Entry::Stage::shown && e.id == id;
  });
  if (it == entries_.end()) return std::nullopt;
  return it->notice;
}

std::optional<NoticeId> NotificationBook::closed_by_server(ServerId id) {
  const auto notice = shown_as(id);
  // Only shown notices match, so a sent or behind one is never removed here.
  if (notice) erase(*notice);
  return notice;
}

std::vector<NoticeId> NotificationBook::forget_all() {
  std::vector<NoticeId> owned;
  for (const Entry& e : entries_) {
    // Disowned entries were already reported done, so they are left out.
    if (e.owned) owned.push_back(e.notice);
  }
  entries_.clear();
  return owned;
}

}  // namespace quorvane::host
