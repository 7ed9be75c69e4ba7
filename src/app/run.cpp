/*
 * Starts the program: it names the error reports and the GLib program, keeps the launch file
 * argument in shared app state, and registers the opener and dialog plugins and the command
 * handler on a host builder. It then runs the builder with a configuration context built on a
 * separate thread with an 8 MiB stack. A return from the builder's run counts as failure: its
 * message is reported and the process exits with status 101.
 */
#include "app/run.hpp"

#include <glib.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/report.hpp"
#include "base/utf8.hpp"
#include "built_in_config.hpp"
#include "commands/app_state.hpp"
#include "commands/command_table.hpp"
#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/opener/opener_plugin.hpp"
#include "runtime/builder.hpp"

namespace quorvane::embedded {
extern const std::string_view start_page_html;
}

namespace quorvane {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// The first argument, kept when it names an existing regular file (links
// followed) and is UTF-8 text; stored exactly as typed.
std::optional<std::string> launch_argument() {
  // /proc/self/cmdline holds the arguments separated by NUL bytes, the program first; with fewer
  // than two fields there is no launch argument.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string program, first;
  if (!std::getline(cmdline, program, '\0') || !std::getline(cmdline, first, '\0')) {
    return std::nullopt;
  }
  struct stat info {};
  // stat follows links, so a link to a regular file is kept, while a missing file, a folder or a
  // device gives nullopt.
  if (::stat(first.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (!utf8::is_valid(first)) return std::nullopt;
  return first;
}

struct ContextJob {
  std::string_view start_page;
  std::optional<host::ConfigContext> context;
};

// Runs on the created thread; an exception is reported and leaves context empty, which
// create_context then treats as fatal.
void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = config::built_in_config(job->start_page);
  } catch (const std::exception& failure) {
    report("creating the configuration failed: ", failure.what());
  }
  return nullptr;
}

// The configuration is created on a thread of its own with a large stack.
host::ConfigContext create_context(std::string_view start_page) {
  ContextJob job{start_page, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    report("unable to create thread with 8MiB stack: ", strerror(error));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  // After the join the thread has finished writing job, so an empty context means built_in_config
  // threw.
  if (!job.context) {
    report("the built-in configuration context failed during its creation");
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void run_with_start_page(std::string_view start_page_html) {
  set_report_name(config::kProgramName);
  g_set_prgname(std::string(config::kProgramName).c_str());
  auto state = std::make_shared<AppState>(launch_argument());

  host::Builder builder;
  builder.plugin(host::make_opener_plugin())
      .plugin(host::make_dialog_plugin())
      .manage(state)
      .setup([](host::AppHandle&) -> Outcome<Nothing> { return Nothing{}; })
      .invoke_handler(commands::handle_command);

  const Failure failure = std::move(builder).run(create_context(start_page_html));
  report("erreur lors de l'exécution de l'application: ", failure.message);
  std::exit(101);
}

void run() { run_with_start_page(embedded::start_page_html); }

}  // namespace quorvane
