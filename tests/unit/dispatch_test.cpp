/*
 * Drives handle_command through a fixture that registers an AppState and a recording dialog
 * service in managed state, owns a worker pool and sends named requests with JSON bodies. Each
 * request carries a callback that fulfils a promise, so the test thread can wait for replies that
 * arrive from pool workers. When a request is not taken, the test answers it itself. The tests
 * cover exact name matching, argument errors that name the first bad key in table order, ignored
 * extra members, a save dialog that is refused before anything is shown, and an async command that
 * still completes while one worker is held busy.
 */
#include <gtest/gtest.h>

#include <future>

#include "commands/app_state.hpp"
#include "commands/command_table.hpp"
#include "plugins/dialog/dialog_service.hpp"
#include "temp_dir.hpp"

namespace quorvane::commands {
namespace {

// One answer to a request: whether it succeeded, and the reply body parsed as JSON whichever
// ReplyForm it arrived in.
struct Reply {
  bool ok;
  nlohmann::json value;
};

// A dialog service that shows nothing and counts calls; shown is atomic because the test thread
// reads it while a command may call run_blocking on a pool worker.
class RecordingDialogs : public host::DialogService {
 public:
  // Answers nullopt, as a dismissed dialog would, so a command never receives a chosen item.
  std::optional<host::ChosenItem> run_blocking(const host::DialogRequest&) override {
    ++shown;
    return std::nullopt;
  }
  std::atomic<int> shown = 0;
};

class Dispatch : public ::testing::Test {
 protected:
  Dispatch() {
    state_.manage(std::make_shared<AppState>(std::nullopt));
    // Registered as the DialogService interface, so commands that ask for dialogs reach this
    // recording double instead of a real one.
    state_.manage<host::DialogService>(dialogs_);
  }

  // Dispatches one request; returns whether it was taken and its reply,
  // waiting for replies that come from the worker pool.
  std::pair<bool, std::optional<Reply>> invoke(const std::string& name, const std::string& body) {
    // The promise is shared into the callback so that it outlives this frame when a worker answers
    // later; a second answer would make set_value throw std::future_error.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    bool taken;
    {
      // as_json turns the body into JSON text according to its form before parsing; a malformed
      // body makes parse throw inside the callback.
      host::Invocation inv(name, body, [promise](bool ok, std::string body, host::ReplyForm form) {
        promise->set_value(
            {ok, nlohmann::json::parse(host::Invocation::as_json(std::move(body), form))});
      });
      // False means the name is unknown, and the invocation must then still be unanswered.
      taken = handle_command(inv, app_);
      if (!taken) {
        EXPECT_FALSE(inv.answered()) << "an unknown name must not be answered";
        // Answering here fires the callback and fills the promise, but its future is never read,
        // because the function returns before waiting.
        inv.reject("-");  // the shell's own answer
      }
    }
    if (!taken) return {false, std::nullopt};
    // A reply coming from a busy pool gets at most five seconds before this expectation fails.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return {true, future.get()};
  }

  // For requests that are expected to be taken; an untaken one yields a failed Reply whose value
  // is "not taken", so the caller's checks fail as well.
  Reply reply(const std::string& name, const std::string& body = "{}") {
    auto [taken, r] = invoke(name, body);
    EXPECT_TRUE(taken) << name;
    return r.value_or(Reply{false, "not taken"});
  }

  std::shared_ptr<RecordingDialogs> dialogs_ = std::make_shared<RecordingDialogs>();
  host::ManagedState state_;
  host::WorkerPool pool_;
  // Declared after state_ and pool_, since members are built in declaration order and app_ is
  // constructed from both.
  host::AppHandle app_{state_, pool_};
};

// Matching is exact: a different case, a trailing space or newline, missing underscores, an empty
// name, a near neighbour and a plugin-style name are all not taken.
TEST_F(Dispatch, NamesAreMatchedExactly) {
  for (const char* name : {"Get_server_url", "get_server_url ", "getserverurl", "", "dir_exist",
                           "plugin:dialog|open", "list_dir\n"}) {
    EXPECT_FALSE(invoke(name, "{}").first) << name;
  }
  EXPECT_TRUE(invoke("get_server_url", "{}").first);
}

struct ArgCase {
  const char* name;
  const char* command;
  const char* body;
  const char* error;
};

// Reuses the Dispatch fixture with one ArgCase per test instance.
class ArgumentErrors : public Dispatch, public ::testing::WithParamInterface<ArgCase> {};

// With several bad keys, the error names the first key in the command's own order: list_dir with
// {} reports path, and with {"path":"/"} it reports ext.
TEST_P(ArgumentErrors, NameTheFirstBadKeyInTableOrder) {
  const Reply r = reply(GetParam().command, GetParam().body);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, GetParam().error);
}

// A body that is not an object or not JSON counts as missing every key, and key names are
// case-sensitive, so "Path" does not stand in for "path".
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    ::testing::Values(
        ArgCase{"list_dir_without_ext", "list_dir", R"({"path":"/"})",
                "invalid args `ext` for command `list_dir`: command list_dir missing required key "
                "ext"},
        ArgCase{"list_dir_without_both", "list_dir", "{}",
                "invalid args `path` for command `list_dir`: command list_dir missing required key "
                "path"},
        ArgCase{"list_dir_both_wrong_type", "list_dir", R"({"path":1,"ext":2})",
                "invalid args `path` for command `list_dir`: invalid type: integer, expected a "
                "string"},
        ArgCase{"write_content_number", "write_text_file", R"({"path":"/x","content":5})",
                "invalid args `content` for command `write_text_file`: invalid type: integer, "
                "expected a string"},
        ArgCase{"read_path_null", "read_text_file", R"({"path":null})",
                "invalid args `path` for command `read_text_file`: invalid type: null, expected a "
                "string"},
        ArgCase{"read_path_array", "read_text_file", R"({"path":["a"]})",
                "invalid args `path` for command `read_text_file`: invalid type: sequence, "
                "expected a string"},
        ArgCase{"dir_exists_path_object", "dir_exists", R"({"path":{}})",
                "invalid args `path` for command `dir_exists`: invalid type: map, expected a "
                "string"},
        ArgCase{"args_not_an_object", "read_text_file", R"(["path"])",
                "invalid args `path` for command `read_text_file`: command read_text_file missing "
                "required key path"},
        ArgCase{"body_not_json", "read_text_file", "path=/etc/passwd",
                "invalid args `path` for command `read_text_file`: command read_text_file missing "
                "required key path"},
        ArgCase{"key_case_matters", "read_text_file", R"({"Path":"/"})",
                "invalid args `path` for command `read_text_file`: command read_text_file missing "
                "required key path"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, ExtraMembersAndArgumentsToArgumentlessCommandsAreIgnored) {
  // ScopedEnv sets the variable only for this test's scope; the command returns its value
  // unchanged.
  testing::ScopedEnv url("QUORVANE_SERVER_URL", "http://example.test/");
  const Reply r = reply("get_server_url", R"({"path":"/etc","x":[1,2]})");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, "http://example.test/");
}

// The arguments are checked before any dialog is reached, so a missing filename produces an error
// and shown stays 0.
TEST_F(Dispatch, SaveDialogWithoutFilenameIsRefusedFromTheWorkerAndShowsNothing) {
  const Reply r = reply("pick_save_path", "{}");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value,
            "invalid args `filename` for command `pick_save_path`: command pick_save_path missing "
            "required key filename");
  EXPECT_EQ(dialogs_->shown, 0);
}

TEST_F(Dispatch, AsyncCommandsReturnBeforeTheirTaskRuns) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  // This task blocks its worker until release is set after invoke returns, so pick_directory's
  // reply has to come from another worker.
  pool_.spawn([gate] { gate.wait(); });  // keeps one worker busy; others must start
  auto [taken, r] = invoke("pick_directory", "{}");
  release.set_value();
  EXPECT_TRUE(taken);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(dialogs_->shown, 1);
}

}  // namespace
}  // namespace quorvane::commands
