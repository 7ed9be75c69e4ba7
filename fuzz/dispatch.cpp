// The command table as the bridge drives it: a command name and the request
// body exactly as a page sent them, through argument resolution and the
// handlers. Input: "<name>\n<body>" (no line feed: the whole input is the name
// and the body is empty).
//
// Every request must be answered exactly once, with JSON whose error values
// are strings; names outside the table must come back untaken and unanswered;
// success values must have the command's type.
//
// Handlers run for real, so the file commands are kept inside a scratch
// folder: the process works in it, and a request whose path is absolute or
// climbs out with ".." is dropped before dispatch. associate_files is left
// out: it starts desktop tools and is covered by its own tests. The dialog
// commands get a fake dialog service that answers from the body's
// "chosen_path" / "chosen_uri" members (the page never controls these; it
// lets the fuzzer reach the chosen-item conversion).

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/bridge_request.hpp"
#include "bridge/invocation.hpp"
#include "commands/app_state.hpp"
#include "commands/command_table.hpp"
#include "fuzz_support.hpp"
#include "plugins/dialog/dialog_service.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/managed_state.hpp"
#include "runtime/worker_pool.hpp"

namespace {

using quorvane::fuzz::check;
using quorvane::fuzz::fail;
namespace fs = std::filesystem;

std::string work;  // the scratch folder the process works in

// The body's members as the fake dialog reads them (same parse as the host).
nlohmann::json parse_args(std::string_view body) {
  auto args = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (!args.is_object()) args = nlohmann::json::object();
  return args;
}

class FakeDialogs final : public quorvane::host::DialogService {
 public:
  std::optional<quorvane::host::ChosenItem> run_blocking(
      const quorvane::host::DialogRequest&) override {
    std::lock_guard lock(mutex);
    using Kind = quorvane::host::ChosenItem::Kind;
    if (auto it = args.find("chosen_path"); it != args.end() && it->is_string()) {
      return quorvane::host::ChosenItem{Kind::path, it->get<std::string>()};
    }
    if (auto it = args.find("chosen_uri"); it != args.end() && it->is_string()) {
      return quorvane::host::ChosenItem{Kind::uri, it->get<std::string>()};
    }
    return std::nullopt;
  }
  std::mutex mutex;
  nlohmann::json args;
};

void reset_fixture() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(work, ignored)) fs::remove_all(entry, ignored);
  quorvane::fuzz::write_file(work + "/notes.md", "# notes\nline\r\n");
  quorvane::fuzz::write_file(work + "/bad.txt", "caf\xC3 \xFF\xFE");
  quorvane::fuzz::write_file(work + "/launch.md", "launched\n");
  fs::create_directories(work + "/sub");
  quorvane::fuzz::write_file(work + "/sub/a.md", "a");
  quorvane::fuzz::write_file(work + "/sub/b.txt", "b");
  quorvane::fuzz::write_file(work + "/sub/c.MD", "c");
  fs::create_directories(work + "/home/.config/quorvane-organizer");
  quorvane::fuzz::write_file(work + "/home/.config/quorvane-organizer/config.json",
                             "{\"server_url\": \"\\u00a0https://example.test/organizer.php \"}");
}

// A path stays inside the scratch folder when it is relative and never names "..".
bool confined(const std::string& path) {
  if (path.empty() || path.front() == '/') return path.empty();
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

enum class Kind { none, inline_command, async_command };

struct Expectation {
  Kind kind = Kind::none;
  bool writes = false;
  bool touches_files = false;
  // The JSON type of a success value.
  bool (*ok_type)(const nlohmann::json&) = nullptr;
};

bool is_string(const nlohmann::json& v) { return v.is_string(); }
bool is_null(const nlohmann::json& v) { return v.is_null(); }
bool is_bool(const nlohmann::json& v) { return v.is_boolean(); }
bool is_string_or_null(const nlohmann::json& v) { return v.is_string() || v.is_null(); }
bool is_object_or_null(const nlohmann::json& v) { return v.is_object() || v.is_null(); }
bool is_string_array(const nlohmann::json& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v) {
    if (!item.is_string()) return false;
  }
  return true;
}

Expectation expectation(std::string_view name) {
  if (name == "get_server_url") return {Kind::inline_command, false, false, is_string};
  if (name == "open_from_arg") return {Kind::inline_command, false, true, is_object_or_null};
  if (name == "read_text_file") return {Kind::inline_command, false, true, is_string};
  if (name == "write_text_file") return {Kind::inline_command, true, true, is_null};
  if (name == "list_dir") return {Kind::inline_command, false, true, is_string_array};
  if (name == "dir_exists") return {Kind::inline_command, false, false, is_bool};
  if (name == "pick_directory" || name == "pick_open_path" || name == "pick_save_path") {
    return {Kind::async_command, false, false, is_string_or_null};
  }
  return {};
}

struct Reply {
  std::mutex mutex;
  std::condition_variable done;
  int calls = 0;
  bool ok = false;
  std::string json;
};

quorvane::host::WorkerPool* pool;
std::shared_ptr<FakeDialogs> dialogs;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work = quorvane::fuzz::scratch_folder();
  reset_fixture();
  if (::chdir(work.c_str()) != 0) fail("chdir to the scratch folder", work);
  ::setenv("HOME", (work + "/home").c_str(), 1);
  ::unsetenv("QUORVANE_SERVER_URL");
  pool = new quorvane::host::WorkerPool();
  dialogs = std::make_shared<FakeDialogs>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string name(input.substr(0, newline));
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  if (name == "associate_files") return 0;
  const Expectation expected = expectation(name);
  const nlohmann::json args = parse_args(body);
  if (expected.touches_files) {
    for (const char* key : {"path"}) {
      auto it = args.find(key);
      if (it != args.end() && it->is_string() && !confined(it->get<std::string>())) return 0;
    }
  }
  {
    std::lock_guard lock(dialogs->mutex);
    dialogs->args = args;
  }

  quorvane::host::ManagedState state;
  state.manage(std::make_shared<quorvane::AppState>(std::optional<std::string>("launch.md")));
  state.manage<quorvane::host::DialogService>(dialogs);
  quorvane::host::AppHandle app(state, *pool);

  auto reply = std::make_shared<Reply>();
  bool taken;
  {
    quorvane::host::Invocation invocation(
        name, std::string(body),
        [reply](bool ok, std::string body, quorvane::host::ReplyForm form) {
          std::lock_guard lock(reply->mutex);
          ++reply->calls;
          reply->ok = ok;
          reply->json = quorvane::host::Invocation::as_json(std::move(body), form);
          reply->done.notify_all();
        });
    taken = quorvane::commands::handle_command(invocation, app);
    check(taken == (expected.kind != Kind::none), "taken exactly for the table's names", name);
    if (expected.kind == Kind::none) {
      check(!invocation.answered(), "an untaken name is left unanswered", name);
      invocation.reject(quorvane::host::not_found(name));  // as the bridge does
    }
    if (expected.kind == Kind::inline_command) {
      check(invocation.answered(), "an inline command answers before returning", name);
    }
  }

  std::unique_lock lock(reply->mutex);
  if (!reply->done.wait_for(lock, std::chrono::seconds(20), [&] { return reply->calls > 0; })) {
    fail("request never answered", name);
  }
  check(reply->calls == 1, "answered exactly once", name);

  const auto value = nlohmann::json::parse(reply->json, nullptr, false);
  check(!value.is_discarded(), "the reply is JSON", reply->json);
  if (reply->ok) {
    check(expected.ok_type != nullptr && expected.ok_type(value), "success value of the right type",
          name + " -> " + reply->json);
  } else {
    check(value.is_string(), "an error value is a string", reply->json);
    const std::string& text = value.get_ref<const std::string&>();
    check(!text.empty(), "an error text is not empty", name);
    if (text.starts_with("invalid args `")) {
      check(text.find("` for command `" + name + "`: ") != std::string::npos,
            "the argument error names the command", text);
    } else {
      // Past its arguments, this command has no failure of its own.
      check(name != "get_server_url" && name != "dir_exists", "this command never fails", text);
    }
  }
  lock.unlock();

  if (expected.writes) reset_fixture();
  return 0;
}
