#include "host/invocation.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

struct Recorder {
  int calls = 0;
  bool ok = false;
  std::string json;
  std::string body;
  ReplyForm form = ReplyForm::json;
  Invocation::Responder responder() {
    return [this](bool o, std::string j, ReplyForm f) {
      ++calls;
      ok = o;
      body = j;
      form = f;
      json = Invocation::as_json(std::move(j), f);
    };
  }
};

TEST(Invocation, AnswersExactlyOnce) {
  Recorder r;
  {
    Invocation inv("x", "{}", r.responder());
    inv.resolve(nlohmann::json("first"));
    inv.reject("second");
    inv.resolve_null();
  }
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.json, "\"first\"");
}

TEST(Invocation, DroppedUnansweredRepliesWithAnError) {
  Recorder r;
  { Invocation inv("x", "{}", r.responder()); }
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.ok);
}

TEST(Invocation, MovedInvocationAnswersOnceFromItsNewOwner) {
  Recorder r;
  {
    Invocation a("x", "{}", r.responder());
    Invocation b(std::move(a));
    EXPECT_TRUE(a.answered());
    b.reject("later");
  }
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.json, "\"later\"");
}

TEST(Invocation, ErrorValueIsAlwaysAJsonString) {
  Recorder r;
  Invocation inv("x", "{}", r.responder());
  inv.reject("quote \" and \\ and \n and \xC3\xA9");
  EXPECT_EQ(nlohmann::json::parse(r.json), "quote \" and \\ and \n and \xC3\xA9");
}

TEST(Invocation, InvalidUtf8InAReplyIsReplacedNotThrown) {
  Recorder r;
  Invocation inv("x", "{}", r.responder());
  inv.resolve(nlohmann::json(std::string("a\xFF")));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(nlohmann::json::parse(r.json), "a\xEF\xBF\xBD");
}

// A string result travels as the text itself; what the page receives must be
// the same value the JSON form would have carried.
TEST(Invocation, StringResultsGoOutAsTextWithTheValueTheJsonFormWouldCarry) {
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"quote \" tab \t nl \n ctl \x01 end", "quote \" tab \t nl \n ctl \x01 end"},
      {std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"), "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {std::string("a\xE2\x82" "b"), "a\xEF\xBF\xBD" "b"},
      {std::string("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Recorder r;
    Invocation inv("x", "{}", r.responder());
    inv.resolve_string(c.value);
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.form, ReplyForm::text);
    EXPECT_EQ(r.body, c.text);
    EXPECT_EQ(nlohmann::json::parse(r.json), c.text);
  }
}

}  // namespace
}  // namespace quorvane::host
