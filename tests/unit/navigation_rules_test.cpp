/*
 * Checks the navigation rule and the web-address test with table-driven, parameterized cases. Each
 * NavigationCase passes four things to decide_navigation: a target address, the address the page
 * has committed, whether the host started the load, and whether the load is a reload. The test
 * then compares whether the verdict is allow. The cases expect the start page to load only when
 * the host asks or when the start page reloads itself. They also expect the start page to hand
 * over only to http and https, bridge and file addresses to be refused whoever asks, and remote
 * pages to go wherever the engine shows a page. A second table checks is_web_address on spellings
 * a browser still reads as http or https.
 */
#include "window/navigation_rules.hpp"

#include <gtest/gtest.h>

#include "base/web_address.hpp"

namespace quorvane::host {
namespace {

// The host's own start page. Targets are compared against it both as written and in altered
// spellings: upper case, with user info, or with a query.
constexpr const char* kStart = "quorvane://localhost/index.html";
// The committed address in rows where a remote web page, not the start page, is on screen.
constexpr const char* kRemote = "https://organizer.example/organizer.php";
// Named so each row's expected verdict reads as a word instead of a bare true or false.
constexpr bool kAllow = true;
constexpr bool kRefuse = false;

// One row of the table. An empty committed string marks a window with no page yet, as in
// first_load.
struct NavigationCase {
  const char* name;
  const char* target;
  const char* committed;
  // True only when the host itself starts the load. With it, the start page is allowed even over
  // about:blank, but a bridge or file address is still refused.
  bool host_initiated;
  // A reload alone does not open the start page to a remote page, and it does not let the start
  // page reach another address of its own origin.
  bool reload;
  bool allowed;
};

class NavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, Decides) {
  const auto& c = GetParam();
  // The case's fields are passed positionally, so their order here must match the order the
  // request type takes them in.
  const auto verdict = decide_navigation({c.target, c.committed, c.host_initiated, c.reload});
  // Only allow counts as allowed; any other verdict value counts as refused.
  EXPECT_EQ(verdict == NavigationVerdict::allow, c.allowed);
}

// Each row becomes its own test named by its name field, for example
// Cases/NavigationTest.Decides/start_page_to_data. The names must therefore be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationTest,
    ::testing::Values(
        // The host brings up its own page: the first load, a retry, a reload.
        NavigationCase{"first_load", kStart, "", true, false, kAllow},
        NavigationCase{"host_retry_from_error_page", kStart, "about:blank", true, false, kAllow},
        NavigationCase{"reload_of_the_start_page", kStart, kStart, false, true, kAllow},
        // Nothing else may: not the start page itself (a loop), not a remote page.
        NavigationCase{"start_page_to_itself", kStart, kStart, false, false, kRefuse},
        NavigationCase{"start_page_to_itself_with_a_query", "quorvane://localhost/index.html?again",
                       kStart, false, false, kRefuse},
        NavigationCase{"start_page_reload_into_another_address",
                       "quorvane://localhost/index.html?again", kStart, false, true, kRefuse},
        NavigationCase{"remote_to_the_start_page", kStart, kRemote, false, false, kRefuse},
        NavigationCase{"remote_to_the_start_page_by_reload", kStart, kRemote, false, true, kRefuse},
        NavigationCase{"remote_to_an_upper_case_look_alike", "QUORVANE://LOCALHOST/index.html",
                       kRemote, false, false, kRefuse},
        NavigationCase{"remote_to_user_info_look_alike", "quorvane://x@localhost/index.html",
                       kRemote, false, false, kRefuse},
        // The start page hands over to web pages only.
        NavigationCase{"start_page_to_https", kRemote, kStart, false, false, kAllow},
        NavigationCase{"start_page_to_http", "http://127.0.0.1:8080/", kStart, false, false,
                       kAllow},
        NavigationCase{"start_page_to_data", "data:text/html,<b>x</b>", kStart, false, false,
                       kRefuse},
        NavigationCase{"start_page_to_about_blank", "about:blank", kStart, false, false, kRefuse},
        NavigationCase{"start_page_to_another_scheme", "ftp://example.test/", kStart, false, false,
                       kRefuse},
        // Never a bridge reply or a local file as the page, whoever asks.
        NavigationCase{"bridge", "quorvane-ipc://localhost/read_text_file", kRemote, false, false,
                       kRefuse},
        NavigationCase{"bridge_upper_case", "QUORVANE-IPC://localhost/x", kStart, true, false,
                       kRefuse},
        NavigationCase{"file", "file:///etc/passwd", kRemote, false, false, kRefuse},
        NavigationCase{"file_by_the_host", "FILE:///etc/passwd", "", true, false, kRefuse},
        // Remote pages go where they like otherwise.
        NavigationCase{"remote_to_remote", "https://other.example/", kRemote, false, false, kAllow},
        NavigationCase{"remote_to_data", "data:text/html,x", kRemote, false, false, kAllow},
        NavigationCase{"remote_to_about_blank", "about:blank", kRemote, false, false, kAllow},
        NavigationCase{"remote_to_blob", "blob:https://organizer.example/5f0c", kRemote, false,
                       false, kAllow},
        // Addresses the engine shows no page for: the page with the link stays.
        NavigationCase{"remote_to_mailto", "mailto:someone@example.org", kRemote, false, false,
                       kRefuse},
        NavigationCase{"remote_to_tel", "TEL:+33123456789", kRemote, false, false, kRefuse},
        NavigationCase{"remote_to_another_program", "zoommtg://join?id=1", kRemote, false, false,
                       kRefuse}),
    [](const auto& info) { return std::string(info.param.name); });

// One address, and whether is_web_address should call it a web address.
struct AddressCase {
  const char* address;
  bool web;
};

class WebAddressTest : public ::testing::TestWithParam<AddressCase> {};

// The address is streamed into the failure message because this suite has no name generator, so a
// failing row would otherwise be known only by its index.
TEST_P(WebAddressTest, Classifies) {
  EXPECT_EQ(is_web_address(GetParam().address), GetParam().web) << GetParam().address;
}

// The true rows are spellings still read as http or https: upper case, no slashes, backslashes, a
// tab inside the scheme, or an extra slash. The false rows have no host after the scheme, another
// scheme, no scheme at all, only a query, or nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddressTest,
    ::testing::Values(AddressCase{"https://organizer.example/organizer.php", true},
                      AddressCase{"http://127.0.0.1:8080/", true},
                      AddressCase{"HTTPS://ORGANIZER.EXAMPLE/", true},
                      AddressCase{"http:organizer.example", true},  // as a browser reads it
                      AddressCase{"https:\\\\organizer.example\\", true},
                      AddressCase{"ht\ttp://organizer.example/", true},
                      AddressCase{"https:///organizer.example", true},  // slashes skipped
                      AddressCase{"http://", false}, AddressCase{"https:///", false},
                      AddressCase{"http://?q", false}, AddressCase{"javascript:alert(1)", false},
                      AddressCase{"JavaScript:void(0)", false},
                      AddressCase{"quorvane://localhost/index.html", false},
                      AddressCase{"index.html", false}, AddressCase{"?again", false},
                      AddressCase{"//organizer.example/", false},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"", false},
                      AddressCase{"httpx://organizer.example/", false}));

}  // namespace
}  // namespace quorvane::host
