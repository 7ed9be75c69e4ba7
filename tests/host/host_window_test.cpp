// The GTK host in-process: a real runtime, window and webview under the
// private X server of the host fixture, driven through the main loop.

#include "window/gtk/host_window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/reply_slices.hpp"
#include "gtk/gref.hpp"
#include "host_fixture.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "runtime/gtk/web_context.hpp"

namespace quorvane::host {
namespace {

using namespace std::chrono_literals;

// The page every window opens on and comes back to on reload; open_window waits until it is shown
// before a test touches the page.
constexpr const char* kStartPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>host test</title></head>"
    "<body><p>the start page of the host tests</p></body></html>";
constexpr const char* kLargeCommand = "host_test_large_reply";
// The reply is 300 KiB of one ASCII letter, so its byte count and its JavaScript length are the
// same number.
constexpr size_t kLargeReplyChars = 300 * 1024;  // above the size that is claimed
constexpr const char* kStartUri = "quorvane://localhost/index.html";
// Replies of several slices. The text repeats a unit of 1-, 2-, 3- and 4-byte
// characters (10 bytes), so slice limits fall inside each kind of sequence.
constexpr const char* kSlicedText = "host_test_sliced_text";
constexpr const char* kSlicedList = "host_test_sliced_list";
constexpr const char* kSlicedUnit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
// Each unit is 10 bytes, so the text is just over three slices long. With a limit of 1000 bytes,
// for example, it is 307 units and 3070 bytes, which makes four slices.
constexpr size_t kSlicedUnits = kReplySliceBytes * 3 / 10 + 7;
// One hundred thousand items are enough to make the JSON list reply run over several slices too.
constexpr size_t kSlicedListItems = 100'000;
// The page's own copies of what the two commands answer.
std::string sliced_expected() {
  // This returns JavaScript declarations that each page script is prefixed with. The escapes must
  // encode to the same bytes as kSlicedUnit and each list item, or `text === expected` fails. Each
  // unit counts five UTF-16 code units in JavaScript, because its 4-byte character takes two.
  return "const expected = 'a\\u00e9\\u20ac\\u{1F600}'.repeat(" + std::to_string(kSlicedUnits) +
         "); const expectedList = Array.from({length: " + std::to_string(kSlicedListItems) +
         "}, (_, i) => '\\u00e9\\u{1F600} ' + i);"
         " const LIMIT = " +
         std::to_string(kReplySliceBytes) + ";";
}

// The runtime lives for the whole run, as in the program; windows come and go.
HostRuntime& runtime() {
  // The lambda runs on the first call only, and the pointer is never freed. If it throws, the next
  // call tries it again, because that is the rule for a static initializer that throws.
  static HostRuntime* made = [] {
    auto* r = new HostRuntime{};
    r->context.identity = {"Quorvane Organizer host tests", "0.0.0",
                           "com.quorvane.organizer.hosttests"};
    r->context.start_page = kStartPage;
    // The handler resolves the three test commands and returns true. It returns false for any
    // other name, having resolved nothing.
    r->command_handler = [](Invocation& invocation, AppHandle&) {
      if (invocation.name() == kLargeCommand) {
        invocation.resolve_string(std::string(kLargeReplyChars, 'q'));
      } else if (invocation.name() == kSlicedText) {
        std::string text;
        for (size_t i = 0; i < kSlicedUnits; ++i) text += kSlicedUnit;
        invocation.resolve_string(std::move(text));
      } else if (invocation.name() == kSlicedList) {
        std::vector<std::string> names;
        names.reserve(kSlicedListItems);
        for (size_t i = 0; i < kSlicedListItems; ++i) {
          // Each item is the same bytes as the page's expectedList entry, followed by a space and
          // its index.
          names.push_back("\xC3\xA9\xF0\x9F\x98\x80 " + std::to_string(i));
        }
        invocation.resolve_strings(names);
      } else {
        return false;
      }
      return true;
    };
    // The web context is made from the runtime's context, so identity, start page and handler must
    // be set before this call.
    auto context = create_web_context(*r);
    if (!context.ok()) throw std::runtime_error(context.error());
    r->web_context = context.value();
    return r;
  }();
  return *made;
}

// What a page function returned, as JSON text, or why it failed.
struct PageCall {
  bool done = false;
  std::string json;
  std::string error;
};

// A heap copy of the shared pointer travels as the callback's data, and the callback frees it on
// return. The PageCall therefore stays alive until the answer comes, even when the caller drops
// its own copy, as the navigation table does.
std::shared_ptr<PageCall> call_in_page(WebKitWebView* view, const std::string& body) {
  auto call = std::make_shared<PageCall>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<PageCall>> held(
            static_cast<std::shared_ptr<PageCall>*>(data));
        PageCall& call = **held;
        GPtr<GError> error;
        const auto value =
            GRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, out(error)));
        // A null value means the call failed, and the engine's error message is kept in that case.
        if (value) {
          const GPtr<gchar> json(jsc_value_to_json(value.get(), 0));
          // When the value has no JSON form, the text "undefined" is recorded instead.
          call.json = json ? json.get() : "undefined";
        } else {
          call.error = error ? error->message : "no value";
        }
        // The flag is set last, so a waiter that sees it also finds json or error already filled
        // in.
        call.done = true;
      },
      new std::shared_ptr<PageCall>(call));
  return call;
}

class HostWindowTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The first SetUp builds the runtime inside this scope, so its web context is not watched and
    // does not fail a test for outliving it.
    for_the_whole_run([]() -> HostRuntime& { return runtime(); });
  }

  void TearDown() override {
    // The windows are cleared before the fixture's TearDown, so their views and toplevels can be
    // finalized while the watch waits for them.
    runtime().windows.clear();
    HostTest::TearDown();
  }

  // A window on the start page, its toplevel under watch too.
  HostWindow& open_window() {
    WindowRecord record;
    record.title = "host test";
    // The unique_ptr keeps the HostWindow's address stable, so the returned reference holds until
    // windows is cleared.
    auto& window = runtime().windows.emplace_back(std::make_unique<HostWindow>(runtime(), record));
    const auto opened = window->open();
    EXPECT_TRUE(opened.ok()) << opened.error();
    watch(window->window());
    HostWindow* shown = window.get();
    // A raw pointer is captured because the lambda may outlive this frame's locals only while
    // run_until runs.
    EXPECT_TRUE(run_until([shown] { return shown->local_page_shown(); }))
        << "the start page never committed";
    return *window;
  }

  std::string page_value(HostWindow& window, const std::string& body) {
    const auto call = call_in_page(window.view(), body);
    // On a timeout the test fails here, and the json returned is still empty.
    EXPECT_TRUE(run_until([&] { return call->done; })) << "no answer from the page: " << body;
    EXPECT_EQ(call->error, "") << body;
    return call->json;
  }
};

TEST_F(HostWindowTest, TheBridgeAnswersAFacilityOperationFromTheStartPage) {
  HostWindow& window = open_window();
  EXPECT_EQ(page_value(window, "return await window.__QUORVANE__.path.join('notes', 'a.md');"),
            "\"notes/a.md\"");
}

TEST_F(HostWindowTest, ALargeReplyIsClaimedWholeByTheStartPage) {
  HostWindow& window = open_window();
  const std::string body = std::string("const text = await window.__QUORVANE__.invoke('") +
                           kLargeCommand +
                           "'); return [typeof text, text.length, text.slice(0, 3)];";
  // Expected is a string type, the full length, and the first three characters.
  EXPECT_EQ(page_value(window, body),
            "[\"string\"," + std::to_string(kLargeReplyChars) + ",\"qqq\"]");
}

TEST_F(HostWindowTest, RepliesOfManySlicesArriveWholeThroughInvoke) {
  HostWindow& window = open_window();
  // The length is five times the unit count; see sliced_expected.
  EXPECT_EQ(
      page_value(window, sliced_expected() + " const text = await window.__QUORVANE__.invoke('" +
                             kSlicedText +
                             "');"
                             " return [text === expected, text.length];"),
      "[true," + std::to_string(kSlicedUnits * 5) + "]");
  // A JSON reply is joined first, then parsed as before.
  EXPECT_EQ(
      page_value(window, sliced_expected() + " const list = await window.__QUORVANE__.invoke('" +
                             kSlicedList +
                             "');"
                             " return JSON.stringify(list) === JSON.stringify(expectedList);"),
      "true");
}

// The claim itself, as the page script makes it: {ticket} for each next slice.
constexpr const char* kParkSlicedText =
    "const desk = window.webkit.messageHandlers.quorvane_reply;"
    " const refused = (p) => p.then(() => 'claimed', () => 'refused');"
    " const r = await fetch('quorvane-ipc://localhost/host_test_sliced_text',"
    "                       {method: 'POST', body: '{}'});"
    " const ticket = JSON.parse(await r.text());";

// Each {ticket} message returns one slice with text and a more flag. Once the last slice is handed
// out, both forms of the claim are refused.
TEST_F(HostWindowTest, EachSliceIsWholeCharactersUnderTheLimitAndIsHandedOutOnce) {
  HostWindow& window = open_window();
  // No slice is cut more than a character (4 bytes) short of the limit.
  const std::string body =
      sliced_expected() + kParkSlicedText +
      " const sizes = [], more = []; let text = '';"
      " for (;;) {"
      "   const slice = await desk.postMessage({ticket});"
      "   sizes.push(new TextEncoder().encode(slice.text).length);"
      "   more.push(slice.more);"
      "   text += slice.text;"
      "   if (!slice.more) break;"
      " }"
      " const full = sizes.slice(0, -1).every((n) => n <= LIMIT && n > LIMIT - 4);"
      " const moreUntilTheLast = more.slice(0, -1).every((m) => m);"
      " const again = await refused(desk.postMessage({ticket}));"
      " const whole = await refused(desk.postMessage(ticket));"
      " return [r.status, text === expected, sizes.length, full, moreUntilTheLast, again, whole];";
  // This is the ceiling of the byte count over the limit: 3070 bytes and a limit of 1000 give 4.
  // Slices cut up to three bytes short still leave the same count, because the last slice holds
  // about 70 bytes.
  const size_t slices = (kSlicedUnits * 10 + kReplySliceBytes - 1) / kReplySliceBytes;
  EXPECT_EQ(page_value(window, body),
            "[202,true," + std::to_string(slices) + ",true,true,\"refused\",\"refused\"]");
}

// After one {ticket} claim, the bare ticket returns the remainder as a plain string, and after
// that nothing is left to claim.
TEST_F(HostWindowTest, TheTicketAloneClaimsWhatIsLeftAtOnce) {
  HostWindow& window = open_window();
  const std::string body = sliced_expected() + kParkSlicedText +
                           " const first = await desk.postMessage({ticket});"
                           " const rest = await desk.postMessage(ticket);"
                           " return [first.more, typeof rest, first.text + rest === expected,"
                           "         await refused(desk.postMessage({ticket}))];";
  EXPECT_EQ(page_value(window, body), "[true,\"string\",true,\"refused\"]");
}

TEST_F(HostWindowTest, ATicketHalfClaimedIsGoneWithItsPage) {
  HostWindow& window = open_window();
  const std::string ticket =
      page_value(window, std::string(kParkSlicedText) +
                             " const first = await desk.postMessage({ticket});"
                             " return first.more ? ticket : 'one slice only';");
  ASSERT_EQ(ticket.size(), 34U) << ticket;  // a JSON string of 32 hex digits
  // Reloading replaces the page, and the ticket parked for the old page must not be claimable from
  // the new one.
  window.reload(false);
  // The wait is for the load to finish, not just to begin, before checking that the start page
  // came back.
  ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(window.view()); }));
  ASSERT_TRUE(window.local_page_shown());
  EXPECT_EQ(page_value(window,
                       "return await window.webkit.messageHandlers.quorvane_reply.postMessage("
                       "{ticket: " +
                           ticket + "}).then(() => 'claimed', () => 'refused');"),
            "\"refused\"");
}

// The quorvane_reply handler must be present on the host's start page, absent on a page at a
// remote address, and present again after returning to the start page.
TEST_F(HostWindowTest, TheReplyClaimHandlerIsThereOnlyWhileTheHostsOwnPageIs) {
  constexpr const char* kHandlerSeen =
      "return !!(window.webkit && window.webkit.messageHandlers &&"
      " window.webkit.messageHandlers.quorvane_reply);";
  HostWindow& window = open_window();
  EXPECT_EQ(page_value(window, kHandlerSeen), "true") << "on the start page";

  // The error page stands at a remote address with that page's rights.
  const std::string remote = "https://example.invalid/organizer.php";
  window.show_error_page("heading", "message", remote, start_uri(window.record()));
  // Both conditions are needed, because the URI changes before the load completes.
  ASSERT_TRUE(run_until([&] {
    const char* uri = webkit_web_view_get_uri(window.view());
    return uri && uri == remote && !webkit_web_view_is_loading(window.view());
  }));
  EXPECT_EQ(page_value(window, kHandlerSeen), "false") << "on a remote page";

  window.reload(false);  // the error page's Reload: the start page again
  ASSERT_TRUE(run_until([&] { return window.local_page_shown(); }));
  EXPECT_EQ(page_value(window, kHandlerSeen), "true") << "on the start page again";
}

// Destroying the window object while its webview lives on and still emits
// must not reach the freed object (AddressSanitizer reports it if it does).
TEST_F(HostWindowTest, TheViewOutlivingItsWindowObjectCallsNothingBack) {
  HostWindow& window = open_window();
  // The extra reference keeps the view alive after its HostWindow is destroyed, so the signals
  // below reach a live view whose window object is gone.
  const auto view = GRef<WebKitWebView>::retain(window.view());
  runtime().windows.clear();
  g_signal_emit_by_name(view.get(), "load-changed", WEBKIT_LOAD_STARTED);
  g_signal_emit_by_name(view.get(), "load-changed", WEBKIT_LOAD_COMMITTED);
  g_signal_emit_by_name(view.get(), "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
  // The default network monitor is a process-wide object, and its signal reaches anything the
  // window connected to it.
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  // Reaching this line without a crash or a sanitizer report is the pass.
  SUCCEED();
}

TEST_F(HostWindowTest, AWindowClosedByTheUserLeavesNothingThatCallsBack) {
  HostWindow& window = open_window();
  const auto view = GRef<WebKitWebView>::retain(window.view());
  GtkWidget* toplevel = GTK_WIDGET(window.window());
  bool closed = false;
  // Closed from inside the loop, as a click on the close button would be.
  struct Close {
    GtkWidget* toplevel;
    bool* closed;
  } close{toplevel, &closed};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& c = *static_cast<Close*>(data);
        gtk_widget_destroy(c.toplevel);
        *c.closed = true;
        return G_SOURCE_REMOVE;
      },
      &close);
  ASSERT_TRUE(run_until([&] { return closed; }));
  // Destroying the toplevel from inside the loop must leave the HostWindow without a view.
  EXPECT_EQ(window.view(), nullptr);
  runtime().windows.clear();
  g_signal_emit_by_name(view.get(), "load-changed", WEBKIT_LOAD_COMMITTED);
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
}

// Navigations the window is asked about, from the start page. A decision the
// window let through reaches the test's own handler after it, which records
// it and stops it there, so that nothing is loaded.
struct NavigationCase {
  const char* name;
  const char* attempt;  // page script; empty: the host's own reload
  const char* target;
  // This records whether the window's handler is expected to let the target through.
  bool allowed;
};

// The stream operator lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const NavigationCase& c) { return out << c.name; }

// The sentinel is a remote address the window lets through. Its arrival in `allowed` shows that
// everything the engine asked before it has already been decided.
constexpr const char* kSentinel = "https://example.invalid/sentinel";

struct Decisions {
  WebKitWebView* view = nullptr;
  std::vector<std::string> asked;    // every decision the engine asked about
  std::vector<std::string> allowed;  // those that passed the window's handler

  bool was(const std::vector<std::string>& list, const std::string& uri) const {
    return std::find(list.begin(), list.end(), uri) != list.end();
  }
};

// Only navigation and new-window decisions carry a request. Response decisions give an empty
// string, and both handlers then ignore them.
std::string decision_uri(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return {};
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

// This emission hook sees every decide-policy emission on any web view before the handlers, so it
// records decisions the window's handler stops. Returning TRUE keeps the hook installed, since
// GLib removes a hook that returns FALSE.
gboolean on_asked(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
  auto& decisions = *static_cast<Decisions*>(data);
  if (count < 3 || g_value_get_object(&values[0]) != decisions.view) return TRUE;
  const std::string uri =
      decision_uri(WEBKIT_POLICY_DECISION(g_value_get_object(&values[1])),
                   static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2])));
  if (!uri.empty()) decisions.asked.push_back(uri);
  return TRUE;
}

// This is connected after the window's own handler. decide-policy stops at the first handler
// returning TRUE, so this one runs only for decisions the window left open. It then ignores them,
// so nothing loads.
gboolean on_let_through(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  const std::string uri = decision_uri(decision, type);
  // Returning FALSE leaves response and other decisions to the engine's default handling.
  if (uri.empty()) return FALSE;
  static_cast<Decisions*>(data)->allowed.push_back(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

class NavigationTable : public HostWindowTest,
                        public testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationTable, TheWindowDecides) {
  const NavigationCase& c = GetParam();
  HostWindow& window = open_window();
  Decisions decisions;
  decisions.view = window.view();
  const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // The emission hook is per signal, not per view; on_asked filters by decisions.view.
  const gulong hook = g_signal_add_emission_hook(signal, 0, on_asked, &decisions, nullptr);
  const gulong after =
      g_signal_connect(window.view(), "decide-policy", G_CALLBACK(on_let_through), &decisions);

  // An empty attempt means the host's own reload instead of a page script.
  if (*c.attempt) {
    call_in_page(window.view(), c.attempt);
  } else {
    window.reload(false);
  }
  // Whatever the engine asks after the attempt comes after its decision.
  run_until([&] { return decisions.was(decisions.asked, c.target); }, 3s);
  call_in_page(window.view(), std::string("location.href = '") + kSentinel + "';");
  EXPECT_TRUE(run_until([&] { return decisions.was(decisions.allowed, kSentinel); }))
      << "the sentinel navigation never came through";

  EXPECT_EQ(decisions.was(decisions.allowed, c.target), c.allowed)
      << c.target << (decisions.was(decisions.asked, c.target) ? " (asked)" : " (never asked)");
  // Both hooks go before `decisions` leaves scope, since each holds a pointer to it.
  g_signal_handler_disconnect(window.view(), after);
  g_signal_remove_emission_hook(signal, hook);
}

// Each case's name becomes its test name through the generator lambda below.
INSTANTIATE_TEST_SUITE_P(
    FromTheStartPage, NavigationTable,
    testing::Values(
        NavigationCase{"to_the_remote_application",
                       "location.href = 'https://example.invalid/organizer.php';",
                       "https://example.invalid/organizer.php", true},
        NavigationCase{"to_a_plain_http_address", "location.replace('http://127.0.0.1:8080/app');",
                       "http://127.0.0.1:8080/app", true},
        NavigationCase{"to_itself_again", "location.href = 'quorvane://localhost/index.html';",
                       kStartUri, false},
        NavigationCase{"to_the_bridge",
                       "location.href = 'quorvane-ipc://localhost/get_server_url';",
                       "quorvane-ipc://localhost/get_server_url", false},
        NavigationCase{"to_a_local_file", "location.href = 'file:///etc/passwd';",
                       "file:///etc/passwd", false},
        NavigationCase{"to_a_blank_document", "location.href = 'about:blank';", "about:blank",
                       false},
        NavigationCase{"to_a_data_document", "location.href = 'data:text/html,<p>x</p>';",
                       "data:text/html,<p>x</p>", false},
        NavigationCase{
            "a_link_meant_for_a_new_window",
            "const a = document.createElement('a'); a.href = 'https://example.invalid/new';"
            " a.target = '_blank'; document.body.append(a); a.click();",
            "https://example.invalid/new", false},
        NavigationCase{"the_hosts_own_reload", "", kStartUri, true}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::host
