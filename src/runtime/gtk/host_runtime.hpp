#pragma once
// The running host: its configuration, plugins, state and windows. Lives from
// the start of the event loop until the process ends.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/gtk/reply_desk.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/builder.hpp"
#include "runtime/host_config.hpp"
#include "runtime/plugin.hpp"
#include "runtime/resource_table.hpp"
#include "runtime/serial_queue.hpp"
#include "runtime/worker_pool.hpp"
#include "window/gtk/handed_files.hpp"

namespace quorvane::host {

class HostWindow;

struct HostRuntime {
  ConfigContext context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  ManagedState state;
  WorkerPool pool;
  AppHandle app{state, pool};
  CommandHandler command_handler;
  SetupHook setup;
  WebKitWebContext* web_context = nullptr;  // owned for the process's life
  // Told once in the window when not empty: the data cannot be kept (a full
  // disk at start).
  std::string storage_notice;
  // A copy of the data folder the engine works on instead, removed at the end.
  std::string scratch_folder;
  std::vector<std::unique_ptr<HostWindow>> windows;
  ReplyDesk replies;
  ResourceTable resources;   // what pages made; dropped with each page
  HandedFiles handed_files;  // what the user gave pages; dropped with each page
  // The program's commands of each window, by window label, made on the main
  // thread at a window's first command. Kept here rather than in the window:
  // the runtime is never destroyed, so closing a window never waits for a
  // command blocked on a file (the process ends around it).
  std::map<std::string, std::unique_ptr<SerialQueue>> command_queues;
};

}  // namespace quorvane::host
