/*
 * Connects each command name that page script may send to a runner. The runner reads the command's
 * string arguments, calls the command function and turns its Outcome into a reply on the
 * Invocation. handle_command scans kCommands in order and looks for an exact name. The answer
 * overloads send success as null, a string, a string list or JSON, and send failure as a
 * rejection. The dialog runners move the invocation into a worker-pool task and answer from there.
 */
#include "commands/command_table.hpp"

#include <array>
#include <string_view>

#include "base/report.hpp"
#include "bridge/arguments.hpp"
#include "commands/app_state.hpp"
#include "commands/directories.hpp"
#include "commands/file_dialogs.hpp"
#include "commands/launch_file.hpp"
#include "commands/text_files.hpp"
#include "file_associations/file_associations.hpp"
#include "server_address/server_url.hpp"

namespace quorvane::commands {
namespace {

using host::AppHandle;
using host::Invocation;

// Lets answer detect any std::optional at compile time so that it can unwrap it.
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Success values become JSON by their type; nothing and an absent optional
// become null.
template <class T>
void answer(Invocation& inv, T value) {
  // Outcome<Nothing>, as from write_text_file, resolves to null.
  if constexpr (std::is_same_v<T, Nothing>) {
    inv.resolve_null();
  } else if constexpr (std::is_same_v<T, std::string>) {
    inv.resolve_string(std::move(value));
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    inv.resolve_strings(value);
  } else if constexpr (is_optional<T>) {
    // An optional that holds a value recurses on that value, so open_from_arg's optional JSON ends
    // in the final branch, while an empty one resolves to null.
    if (value) {
      answer(inv, std::move(*value));
    } else {
      inv.resolve_null();
    }
  } else {
    // Every other type goes through nlohmann::json, for example dir_exists's bool becomes true or
    // false.
    inv.resolve(nlohmann::json(std::move(value)));
  }
}

template <class T>
void answer(Invocation& inv, Outcome<T> outcome) {
  // A failure rejects with its error text. A success is unwrapped and passed to the plain overload
  // above.
  if (outcome.ok()) {
    answer(inv, std::move(outcome).value());
  } else {
    inv.reject(outcome.error());
  }
}

// Resolves the listed keys in order; on the first bad one answers with the
// argument error and returns false.
template <size_t N>
bool take_args(Invocation& inv, const std::array<std::string_view, N>& keys,
               std::array<std::string, N>& values) {
  // Keys are taken in the listed order. After the first missing or bad key, later keys are not
  // read and their values stay empty.
  for (size_t i = 0; i < N; ++i) {
    auto taken = host::take_string_arg(inv, keys[i]);
    if (!taken.ok()) {
      inv.reject(taken.error());
      return false;
    }
    values[i] = std::move(taken).value();
  }
  return true;
}

void run_get_server_url(Invocation& inv, AppHandle&) {
  std::string address = shell::get_server_url();
  // The text goes to the page unchanged; the start page refuses it.
  if (auto note = shell::unusable_address_note(address)) report(*note);
  answer(inv, std::move(address));
}

void run_open_from_arg(Invocation& inv, AppHandle& app) {
  // The AppState is kept on the app. Only the first call gets the launch file; later calls answer
  // null.
  answer(inv, open_from_arg(app.state<AppState>()));
}

void run_read_text_file(Invocation& inv, AppHandle&) {
  std::array<std::string, 1> a;
  // A false result means take_args has already rejected, so nothing else must answer.
  if (take_args<1>(inv, {"path"}, a)) answer(inv, read_text_file(a[0]));
}

void run_write_text_file(Invocation& inv, AppHandle&) {
  std::array<std::string, 2> a;
  if (take_args<2>(inv, {"path", "content"}, a)) answer(inv, write_text_file(a[0], a[1]));
}

void run_list_dir(Invocation& inv, AppHandle&) {
  std::array<std::string, 2> a;
  if (take_args<2>(inv, {"path", "ext"}, a)) answer(inv, list_dir(a[0], a[1]));
}

void run_dir_exists(Invocation& inv, AppHandle&) {
  std::array<std::string, 1> a;
  if (take_args<1>(inv, {"path"}, a)) answer(inv, dir_exists(a[0]));
}

// Takes no arguments and answers whatever associate_files returns.
void run_associate_files(Invocation& inv, AppHandle&) { answer(inv, desktop::associate_files()); }

// Dialog commands: the whole invocation moves into a worker-pool task, which
// resolves arguments there and blocks while the dialog is open.
template <class Body>
void run_async(Invocation& inv, AppHandle& app, Body body) {
  // The invocation is moved into a shared_ptr that the task owns, and app is copied into the task.
  // After this the caller's inv has been moved from and must not be answered again.
  app.spawn([inv = std::make_shared<Invocation>(std::move(inv)), app, body]() mutable {
    body(*inv, app);
  });
}

void run_pick_directory(Invocation& inv, AppHandle& app) {
  run_async(inv, app, [](Invocation& task_inv, AppHandle& task_app) {
    answer(task_inv, pick_directory(task_app.state<host::DialogService>()));
  });
}

void run_pick_open_path(Invocation& inv, AppHandle& app) {
  run_async(inv, app, [](Invocation& task_inv, AppHandle& task_app) {
    answer(task_inv, pick_open_path(task_app.state<host::DialogService>()));
  });
}

void run_pick_save_path(Invocation& inv, AppHandle& app) {
  run_async(inv, app, [](Invocation& task_inv, AppHandle& task_app) {
    std::array<std::string, 1> a;
    // The filename is read inside the task, so a missing one is rejected from the worker rather
    // than from the calling thread.
    if (take_args<1>(task_inv, {"filename"}, a)) {
      answer(task_inv, pick_save_path(task_app.state<host::DialogService>(), a[0]));
    }
  });
}

// A plain function pointer keeps the table constexpr.
struct Command {
  std::string_view name;
  void (*run)(Invocation&, AppHandle&);
};

// The count 10 must equal the entries listed. A shorter list would add default entries with an
// empty name and a null runner.
constexpr std::array<Command, 10> kCommands{{
    {"get_server_url", run_get_server_url},
    {"open_from_arg", run_open_from_arg},
    {"read_text_file", run_read_text_file},
    {"write_text_file", run_write_text_file},
    {"list_dir", run_list_dir},
    {"dir_exists", run_dir_exists},
    {"associate_files", run_associate_files},
    {"pick_directory", run_pick_directory},
    {"pick_open_path", run_pick_open_path},
    {"pick_save_path", run_pick_save_path},
}};

}  // namespace

bool handle_command(Invocation& invocation, AppHandle& app) {
  for (const Command& command : kCommands) {
    // The name must match exactly, including case. The first match wins, so a repeated name would
    // hide any later entry.
    if (command.name == invocation.name()) {
      command.run(invocation, app);
      return true;
    }
  }
  // No reply is sent here, so the caller must answer an unknown name itself.
  return false;
}

}  // namespace quorvane::commands
