#include "host/invocation.hpp"

#include <gtest/gtest.h>

namespace quorvane::host {
namespace {

struct Recorder {
  int calls = 0;
  bool ok = false;
  std::string json;
  Invocation::Responder responder() {
    return [this](bool o, std::string j) {
      ++calls;
      ok = o;
      json = std::move(j);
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

}  // namespace
}  // namespace quorvane::host
