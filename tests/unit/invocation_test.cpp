#include "bridge/invocation.hpp"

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
    // The moved-from state is the point: it counts as answered, so that its
    // destructor stays quiet.
    // NOLINTNEXTLINE(bugprone-use-after-move)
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
      {std::string("a\xE2\x82"
                   "b"),
       "a\xEF\xBF\xBD"
       "b"},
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

// A large string argument may come as its own bytes beside the JSON of the
// others; a handler must see the same arguments as from one JSON body.
TEST(Invocation, AStringArgumentBesideTheJsonJoinsTheArguments) {
  const std::string text = "tab \t quote \" nl \n \xC3\xA9\xF0\x9F\x98\x80";
  const struct {
    std::string json;
    std::string key;
    std::string value;
    nlohmann::json args;
  } cases[] = {
      {R"({"path":"/tmp/a"})", "content", text, {{"path", "/tmp/a"}, {"content", text}}},
      // The body's value is the one that counts.
      {R"({"content":"from the query"})", "content", text, {{"content", text}}},
      // Other arguments that are not an object read as none, as a bad body does.
      {"[1,2]", "content", "x", {{"content", "x"}}},
      {"", "content", "", {{"content", ""}}},
      // Bytes that JSON could not have carried make every argument unreadable.
      {R"({"path":"/tmp/a"})", "content", "a\xFF", nlohmann::json::object()},
      {R"({"path":"/tmp/a"})", "content", "\xED\xA0\x80", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    Recorder r;
    Invocation inv("write_text_file", c.json, BodyArgument{c.key, c.value}, r.responder());
    EXPECT_EQ(inv.args(), c.args) << c.json;
    // Moved before its arguments are read, an invocation keeps the body's.
    Recorder other;
    Invocation unread("write_text_file", c.json, BodyArgument{c.key, c.value}, r.responder());
    Invocation target("x", "{}", other.responder());
    target = std::move(unread);
    EXPECT_EQ(target.args(), c.args) << c.json;
  }
}

}  // namespace
}  // namespace quorvane::host
