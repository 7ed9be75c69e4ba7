/*
 * Tests the bridge's access rules. check_permission decides from the command, the window label and
 * the page origin whether a call goes through. parse_page_origin reduces an address to scheme,
 * host and port, opener_may_open limits which addresses may be opened, and wildcard_match compares
 * star patterns with whole texts. The permission rows give refusal messages word for word, so
 * changing the message breaks every refused row.
 */
#include "bridge/access.hpp"

#include <gtest/gtest.h>

#include "bridge/page_origin.hpp"

namespace quorvane::host {
namespace {

// The program's own start page; its origin is what counts as local in the permission rows.
constexpr const char* kStartPage = "quorvane://localhost/index.html";
// An empty expected text marks a call that must go through.
constexpr const char* kAllowed = "";

struct PermissionCase {
  const char* name;
  const char* command;
  const char* window;
  const char* page;
  const char* expected;  // "" allowed, otherwise the refusal
};

class PermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, DecidesByPageWindowAndCommand) {
  const auto& c = GetParam();
  // The third argument is "main" in every row; only the calling window and the page origin vary.
  const auto refusal = check_permission(c.command, c.window, "main", c.page);
  if (std::string(c.expected).empty()) {
    // If a refusal appears anyway, dereferencing it prints the unexpected text.
    EXPECT_FALSE(refusal.has_value()) << *refusal;
  } else {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, c.expected);
  }
}

// Plain command names from a local page pass from any window, even unknown ones, which are left to
// dispatch. "plugin:" operations pass only when granted and only from the window labelled exactly
// "main". A bare origin without a path also counts as local. Every other origin refuses everything
// with the same message. That includes other schemes or hosts, near-miss scheme and host
// spellings, user info before the host, the bridge's own scheme, "null" and empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionTest,
    ::testing::Values(
        // Local pages: own commands from any window, granted operations from "main".
        PermissionCase{"start_page_own_command", "get_server_url", "main", kStartPage, kAllowed},
        PermissionCase{"local_origin_header", "read_text_file", "main", "quorvane://localhost",
                       kAllowed},
        PermissionCase{"local_unknown_own_name_reaches_dispatch", "no_such", "main", kStartPage,
                       kAllowed},
        PermissionCase{"local_other_window_own_command", "list_dir", "other", kStartPage, kAllowed},
        PermissionCase{"local_granted_operation", "plugin:window|title", "main", kStartPage,
                       kAllowed},
        PermissionCase{"local_dialog_message", "plugin:dialog|message", "main", kStartPage,
                       kAllowed},
        PermissionCase{"local_opener_open_url", "plugin:opener|open_url", "main", kStartPage,
                       kAllowed},
        PermissionCase{"local_granted_operation_other_window", "plugin:window|title", "other",
                       kStartPage, "Command plugin:window|title not allowed by ACL"},
        PermissionCase{"local_window_close_not_granted", "plugin:window|close", "main", kStartPage,
                       "Command plugin:window|close not allowed by ACL"},
        PermissionCase{"local_set_title_not_granted", "plugin:window|set_title", "main", kStartPage,
                       "Command plugin:window|set_title not allowed by ACL"},
        PermissionCase{"local_open_path_not_granted", "plugin:opener|open_path", "main", kStartPage,
                       "Command plugin:opener|open_path not allowed by ACL"},
        PermissionCase{"local_malformed_identifier", "plugin:window", "main", kStartPage,
                       "Command plugin:window not allowed by ACL"},
        PermissionCase{"window_label_is_whole_text", "plugin:window|title", "main2", kStartPage,
                       "Command plugin:window|title not allowed by ACL"},
        // A popup's label is its own: no grant names it.
        PermissionCase{"popup_label_granted_operation", "plugin:window|title", "popup-1",
                       kStartPage, "Command plugin:window|title not allowed by ACL"},
        // Remote pages: nothing at all.
        PermissionCase{"remote_own_command", "read_text_file", "main", "http://127.0.0.1:8080/",
                       "Command read_text_file not allowed by ACL"},
        PermissionCase{"remote_unknown_name", "no_such", "main", "https://quorvane.com",
                       "Command no_such not allowed by ACL"},
        PermissionCase{"remote_granted_operation", "plugin:app|version", "main",
                       "https://quorvane.com/organizer.php",
                       "Command plugin:app|version not allowed by ACL"},
        PermissionCase{"remote_popup_own_command", "read_text_file", "popup-1",
                       "http://127.0.0.1:8080/", "Command read_text_file not allowed by ACL"},
        PermissionCase{"remote_popup_granted_operation", "plugin:opener|open_url", "popup-1",
                       "https://accounts.example",
                       "Command plugin:opener|open_url not allowed by ACL"},
        PermissionCase{"opaque_origin", "get_server_url", "main", "null",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"no_origin", "get_server_url", "main", "",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"asset_scheme_other_host", "get_server_url", "main", "quorvane://evil",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"localhost_over_http", "get_server_url", "main", "http://localhost",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"scheme_prefix_lookalike", "get_server_url", "main",
                       "quorvane-evil://localhost", "Command get_server_url not allowed by ACL"},
        PermissionCase{"host_prefix_lookalike", "get_server_url", "main",
                       "quorvane://localhost.evil.test",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"user_info_trick", "get_server_url", "main",
                       "http://quorvane://localhost@evil.test/",
                       "Command get_server_url not allowed by ACL"},
        PermissionCase{"bridge_scheme_is_not_a_page", "get_server_url", "main",
                       "quorvane-ipc://localhost", "Command get_server_url not allowed by ACL"},
        PermissionCase{"data_document", "get_server_url", "main", "data:text/html,x",
                       "Command get_server_url not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

// A nullopt expectation means the address is not accepted as an origin.
struct OriginCase {
  const char* address;
  std::optional<PageOrigin> expected;
};

class OriginParsing : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginParsing, ReadsSchemeHostAndPort) {
  // PageOrigin is compared with ==, so scheme, host and port must all match.
  EXPECT_EQ(parse_page_origin(GetParam().address), GetParam().expected);
}

// Scheme and host are lower-cased, and path, query, fragment and user info are dropped. A missing
// port stays nullopt rather than taking a default, and an IPv6 host keeps its brackets. Opaque
// texts, an empty host, port 99999 or a non-numeric port, an empty or digit-led scheme, a space in
// the host and an unclosed bracket are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OriginParsing,
    ::testing::Values(
        OriginCase{"quorvane://localhost", PageOrigin{"quorvane", "localhost", std::nullopt}},
        OriginCase{"QUORVANE://LocalHost/index.html",
                   PageOrigin{"quorvane", "localhost", std::nullopt}},
        OriginCase{"http://127.0.0.1:8080/a?b#c", PageOrigin{"http", "127.0.0.1", 8080}},
        OriginCase{"http://user:pw@host.test:1/", PageOrigin{"http", "host.test", 1}},
        OriginCase{"http://[::1]:9/", PageOrigin{"http", "[::1]", 9}},
        OriginCase{"null", std::nullopt}, OriginCase{"", std::nullopt},
        OriginCase{"about:blank", std::nullopt}, OriginCase{"blob:http://a/b", std::nullopt},
        OriginCase{"http://", std::nullopt}, OriginCase{"http://a:99999/", std::nullopt},
        OriginCase{"http://a:x/", std::nullopt}, OriginCase{"://a", std::nullopt},
        OriginCase{"1http://a", std::nullopt}, OriginCase{"http://a b/", std::nullopt},
        OriginCase{"http://[::1/", std::nullopt}));

struct OpenerCase {
  const char* address;
  bool allowed;
};

class OpenerScope : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(OpenerScope, AllowsOnlyMailTelephoneAndWebAddresses) {
  EXPECT_EQ(opener_may_open(GetParam().address), GetParam().allowed) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenerScope,
    ::testing::Values(OpenerCase{"mailto:a@b.test", true}, OpenerCase{"tel:+331234", true},
                      OpenerCase{"http://a.test/", true}, OpenerCase{"https://a.test/x?y", true},
                      OpenerCase{"https://", true}, OpenerCase{"file:///etc/passwd", false},
                      OpenerCase{"javascript:alert(1)", false},
                      OpenerCase{"data:text/html,x", false}, OpenerCase{"HTTPS://a.test/", false},
                      OpenerCase{"Mailto:a@b", false},
                      OpenerCase{"quorvane://localhost/index.html", false},
                      OpenerCase{"http:a.test", false}, OpenerCase{" https://a.test", false},
                      OpenerCase{"", false}));

// A pattern must cover the whole text and is case-sensitive, and "*" matches empty text. For "*c"
// against "ccc" the star must take "cc"; stopping it at the first "c" would fail.
TEST(Wildcard, MatchesWholeTextWithStarsAnywhere) {
  EXPECT_TRUE(wildcard_match("main", "main"));
  EXPECT_FALSE(wildcard_match("main", "Main"));
  EXPECT_FALSE(wildcard_match("main", "mainx"));
  EXPECT_TRUE(wildcard_match("*", ""));
  EXPECT_TRUE(wildcard_match("a*b*c", "a/x/b/y/c"));
  EXPECT_FALSE(wildcard_match("a*b*c", "a/x/b/y/"));
  EXPECT_TRUE(wildcard_match("*c", "ccc"));
}

}  // namespace
}  // namespace quorvane::host
