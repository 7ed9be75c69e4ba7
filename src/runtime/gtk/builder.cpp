#include "runtime/builder.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "base/report.hpp"
#include "gtk/accessibility_bus.hpp"
#include "notifications/gtk/desktop_notifier.hpp"
#include "runtime/data_folder.hpp"
#include "runtime/full_disk.hpp"
#include "runtime/gtk/data_folder_start.hpp"
#include "runtime/gtk/host_runtime.hpp"
#include "runtime/gtk/web_context.hpp"
#include "window/gtk/desktop_theme.hpp"
#include "window/gtk/host_window.hpp"
#include "window/gtk/renderer_guard.hpp"
#include "window/gtk/window_memory.hpp"

namespace quorvane::host {

struct Builder::Parts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  ManagedState state;
  CommandHandler command_handler;
  SetupHook setup;
};

namespace {

[[noreturn]] void fail_setup(const std::string& description) {
  report("Failed to setup app: ", description);
  std::_Exit(101);
}

// Once the data folder is this process's: the engine context, the
// configured windows, then the setup hook.
void open_windows(HostRuntime& runtime, const std::string& folder) {
  try {
    const EngineStorage storage =
        prepare_engine_storage(folder, runtime.context.identity.product_name);
    runtime.storage_notice = storage.notice;
    runtime.scratch_folder = storage.scratch;
    runtime.web_context = create_web_context(runtime, storage);
    for (const WindowRecord& record : runtime.context.windows) {
      auto& window = runtime.windows.emplace_back(std::make_unique<HostWindow>(runtime, record));
      if (auto opened = window->open(); !opened.ok()) fail_setup(opened.error());
    }
    if (runtime.setup) {
      if (auto done = runtime.setup(runtime.app); !done.ok()) fail_setup(done.error());
    }
  } catch (const std::exception& failure) {
    fail_setup(failure.what());
  }
}

// The loop's first event: the data folder, then the windows.
gboolean on_loop_ready(gpointer data) noexcept {
  auto& runtime = *static_cast<HostRuntime*>(data);
  try {
    auto folder = ensure_data_folder(runtime.context.identity.identifier);
    if (!folder.ok()) fail_setup(folder.error());
    take_data_folder(folder.value(), runtime.context.identity.product_name,
                     [&runtime, path = folder.value()] { open_windows(runtime, path); });
  } catch (const std::exception& failure) {
    fail_setup(failure.what());
  }
  return G_SOURCE_REMOVE;
}

// An X server that is starting or very busy can refuse a connection for a
// moment (a program started with the session, a loaded machine); a few short
// retries ride that out, while a display that is not there still fails within
// a second.
bool open_display() {
  if (gtk_init_check(nullptr, nullptr)) return true;
  for (int attempt = 0; attempt < 4; ++attempt) {
    g_usleep(250 * 1000);
    if (gtk_init_check(nullptr, nullptr)) return true;  // only the display is tried again
  }
  return false;
}

gboolean on_terminate(gpointer) noexcept {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

ManagedState& Builder::state() { return parts_->state; }

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  parts_->command_handler = std::move(handler);
  return *this;
}

Failure Builder::run(const ConfigContext& context) && {
  apply_renderer_workarounds();
  find_accessibility_bus();
  if (!open_display()) return Failure{"cannot open the display"};

  // Lives until the process ends: commands on worker threads may still hold
  // references to its state while the loop winds down.
  auto* runtime = new HostRuntime{};
  runtime->context = context;
  runtime->plugins = std::move(parts_->plugins);
  runtime->state = std::move(parts_->state);
  runtime->command_handler = std::move(parts_->command_handler);
  runtime->setup = std::move(parts_->setup);
  name_notices(runtime->context.identity.product_name);
  for (auto& plugin : runtime->plugins) plugin->initialize(runtime->state);

  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  g_unix_signal_add(SIGINT, on_terminate, nullptr);
  g_unix_signal_add(SIGHUP, on_terminate, nullptr);
  // The first window opens in the desktop's colour scheme, or without it
  // after a short wait.
  follow_desktop_color_scheme(
      [runtime] { g_idle_add_full(G_PRIORITY_HIGH, on_loop_ready, runtime, nullptr); });
  gtk_main();
  // Ended by a signal (a logout) with the window still open: it keeps its
  // state as if it had been closed.
  for (auto& window : runtime->windows) {
    if (window->window()) save_window_state_now(window->window());
  }
  // A command still running (a file being saved) finishes before the process
  // ends, as it did when commands ran on this thread; one stuck on a file
  // that never answers does not keep the program alive for long.
  for (auto& [label, queue] : runtime->command_queues) queue->stop(std::chrono::seconds(10));
  if (!runtime->scratch_folder.empty()) remove_scratch(runtime->scratch_folder);
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace quorvane::host
