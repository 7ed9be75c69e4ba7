/*
 * Checks NotificationBook, which pairs the host's notice ids with the ids the notification server
 * returns and decides which server calls to make. BookDriver replays one-line events into a single
 * book and records a transcript. The transcript holds the notify and close steps each BookChange
 * asks for, the notices the book reports closed, and whom a clicked server id belongs to. Each
 * case compares that transcript as a whole. The cases expect a close or replace made before the
 * server answers to wait for that answer, a refusal (id 0) to turn a replacement into a new
 * notification, and a lost bus to report the live notices closed. A last test checks the bound on
 * how many shown notices are kept.
 */
#include "notifications/notification_book.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::host {
namespace {

// Drives a book with a line per event, naming notices by letter:
// "show A", "show B over A" (replacing A), "answer A 7" (the server's id for
// A; 0 when it refused), "close A" (its owner closes it), "server closes 7",
// "lost" (the bus or the server went away), "click 7" (whose is 7).
// What comes out, in order: the calls for the server ("notify A",
// "notify B over 7", "close 7"), the owners told ("A closed") and the
// clicks' owners ("7 is B", "7 is nobody's").
class BookDriver {
 public:
  // Events run in order against one book, so a case is a script whose output accumulates in out_.
  std::vector<std::string> run(const std::vector<std::string>& events) {
    for (const std::string& event : events) take(event);
    return out_;
  }

 private:
  void take(const std::string& event) {
    std::istringstream words(event);
    std::string verb, a, b, c;
    // Missing words stay empty, so "show A" leaves b empty and the call below passes 0, meaning
    // nothing to replace.
    words >> verb >> a >> b >> c;
    if (verb == "show") {
      BookChange change;
      // A name shown again is rebound to the new NoticeId. ids_.at throws for a name never shown,
      // and gtest reports that as a failure.
      ids_[a] = book_.add(b == "over" ? ids_.at(c) : 0, change);
      // names_ maps back from NoticeId so steps and closures print as letters.
      names_[ids_[a]] = a;
      record(change);
    } else if (verb == "answer") {
      // 0 is how a refusal is written, as in refused_alone.
      record(book_.answered(ids_.at(a), static_cast<ServerId>(std::stoul(b))));
    } else if (verb == "close") {
      record(book_.close(ids_.at(a)));
    } else if (verb == "server") {
      // In "server closes 7" the id is the third word, b. Only a notice the book still ties to
      // that id is reported, so a second "server closes 1" prints nothing.
      if (auto notice = book_.closed_by_server(static_cast<ServerId>(std::stoul(b)))) {
        out_.push_back(names_[*notice] + " closed");
      }
    } else if (verb == "lost") {
      // Every notice forget_all returns is printed as closed, in the order returned.
      for (NoticeId notice : book_.forget_all()) out_.push_back(names_[notice] + " closed");
    } else if (verb == "click") {
      const auto notice = book_.shown_as(static_cast<ServerId>(std::stoul(a)));
      // Nothing comes back for an id that was closed, forgotten or never given, as with "click 9".
      out_.push_back(a + (notice ? " is " + names_[*notice] : " is nobody's"));
    } else {
      // A misspelt event fails the case instead of being skipped silently.
      ADD_FAILURE() << "no such event: " << event;
    }
  }

  void record(const BookChange& change) {
    for (const ServerStep& step : change.steps) {
      // A close step carries only the server id to close.
      if (step.call == ServerStep::Call::close) {
        out_.push_back("close " + std::to_string(step.id));
      } else {
        // A nonzero id means notify over that server id, which is a replace; 0 means a fresh
        // notify.
        out_.push_back("notify " + names_[step.notice] +
                       (step.id ? " over " + std::to_string(step.id) : ""));
      }
    }
  }

  NotificationBook book_;
  // Letter to the latest NoticeId given under it.
  std::map<std::string, NoticeId> ids_;
  // A NoticeId that was never named prints as an empty name.
  std::map<NoticeId, std::string> names_;
  std::vector<std::string> out_;
};

struct BookCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> out;
};

void PrintTo(const BookCase& c, std::ostream* out) { *out << c.name; }

class BookTest : public ::testing::TestWithParam<BookCase> {};

// The rule under test is that no step for a notice is sent before the server id it depends on is
// known.
TEST_P(BookTest, SendsEachStepOnceItsIdIsKnown) {
  EXPECT_EQ(BookDriver().run(GetParam().events), GetParam().out);
}

// Trace of replaced_before_the_server_answered: B replaces A before A is answered, so nothing is
// sent for B yet. A's answer 3 releases "notify B over 3", and B's own answer 3 makes click 3
// belong to B.
INSTANTIATE_TEST_SUITE_P(
    Cases, BookTest,
    ::testing::Values(
        BookCase{"closed_once_shown",
                 {"show A", "answer A 1", "close A", "click 1"},
                 {"notify A", "close 1", "1 is nobody's"}},
        BookCase{"closed_before_the_server_answered",
                 {"show A", "close A", "answer A 1", "click 1"},
                 {"notify A", "close 1", "1 is nobody's"}},
        BookCase{"replaced_once_shown",
                 {"show A", "answer A 1", "show B over A", "answer B 1", "click 1"},
                 {"notify A", "notify B over 1", "1 is B"}},
        // A tag shown again at once: one notification on the desktop.
        BookCase{"replaced_before_the_server_answered",
                 {"show A", "show B over A", "answer A 3", "answer B 3", "click 3"},
                 {"notify A", "notify B over 3", "3 is B"}},
        BookCase{
            "replaced_twice_before_the_server_answered",
            {"show A", "show B over A", "show C over B", "answer A 3", "answer C 3", "click 3"},
            {"notify A", "notify C over 3", "3 is C"}},
        BookCase{"its_replacement_closed_before_the_server_answered",
                 {"show A", "show B over A", "close B", "answer A 3", "click 3"},
                 {"notify A", "close 3", "3 is nobody's"}},
        BookCase{"closed_then_replaced_before_the_server_answered",
                 {"show A", "close A", "show B over A", "answer A 3", "answer B 4"},
                 {"notify A", "notify B", "close 3"}},
        BookCase{"refused_and_its_replacement_is_a_new_one",
                 {"show A", "show B over A", "answer A 0", "answer B 5", "click 5"},
                 {"notify A", "notify B", "5 is B"}},
        BookCase{"refused_alone", {"show A", "answer A 0", "close A"}, {"notify A"}},
        BookCase{"what_was_closed_is_replaced_by_nothing",
                 {"show A", "answer A 1", "close A", "show B over A"},
                 {"notify A", "close 1", "notify B"}},
        BookCase{
            "the_server_closes_it",
            {"show A", "answer A 1", "server closes 1", "click 1", "close A", "server closes 1"},
            {"notify A", "A closed", "1 is nobody's"}},
        BookCase{"a_click_reaches_its_own_notice",
                 {"show A", "show B", "answer B 2", "answer A 1", "click 2", "click 1", "click 9"},
                 {"notify A", "notify B", "2 is B", "1 is A", "9 is nobody's"}},
        BookCase{"a_server_answering_with_an_id_it_shows_already",
                 {"show A", "answer A 1", "show B", "answer B 1", "click 1", "server closes 1"},
                 {"notify A", "notify B", "1 is B", "B closed"}},
        // The next server's ids are other notifications.
        BookCase{"the_bus_goes",
                 {"show A", "answer A 1", "show B", "show C over B", "lost", "answer B 2",
                  "click 1", "click 2", "show D over A"},
                 {"notify A", "notify B", "A closed", "C closed", "1 is nobody's", "2 is nobody's",
                  "notify D"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Adds kMostShown + 1 notices answered with ids 1 to kMostShown + 1 and expects exactly one to be
// forgotten: the oldest, id 1.
TEST(BookBoundTest, ForgetsTheOldestShownBeyondItsBound) {
  NotificationBook book;
  std::vector<NoticeId> done;
  // Added once at the start and never answered. It outlives the bound, so close still reports it
  // done at the end.
  NoticeId pending = 0;
  for (ServerId id = 1; id <= NotificationBook::kMostShown + 1; ++id) {
    BookChange change;
    const NoticeId notice = book.add(0, change);
    if (id == 1) {
      pending = book.add(0, change);  // no answer yet: never forgotten
    }
    const BookChange answered = book.answered(notice, id);
    // Only answered() pushes an old notice out here, so gathering its done lists counts the
    // forgotten ones.
    done.insert(done.end(), answered.done.begin(), answered.done.end());
  }
  EXPECT_EQ(done.size(), 1u);
  EXPECT_FALSE(book.shown_as(1));
  EXPECT_TRUE(book.shown_as(2));
  EXPECT_TRUE(book.shown_as(NotificationBook::kMostShown + 1));
  // Closing the unanswered notice reports exactly that notice done.
  EXPECT_EQ(book.close(pending).done, std::vector<NoticeId>{pending});
}

}  // namespace
}  // namespace quorvane::host
