/*
 * Opens session bus connections in two steps. find_address looks the address up on a worker thread
 * through a GTask, then on_address starts an asynchronous connection, and on_connected passes the
 * result through answer to the heap-held callback. with_session_bus keeps one shared connection in
 * a ProgramBus that lives as long as the process. Callers arriving while that connection is being
 * made queue in `waiting`, and the `connecting` flag lets only the first of them start
 * open_session_bus. on_program_bus answers the whole queue with the result, and a closed
 * connection is dropped and reopened on the next request.
 */
#include "gtk/session_bus.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "base/report.hpp"

namespace quorvane::host {
namespace {

// Runs on the worker thread; the task gets either the address or the error, never both.
void find_address(GTask* task, gpointer, gpointer, GCancellable*) noexcept {
  GPtr<GError> error;
  GPtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  // The task takes over whichever came back.
  if (address) {
    g_task_return_pointer(task, address.release(), g_free);
  } else {
    g_task_return_error(task, error.release());
  }
}

void answer(std::unique_ptr<SessionBusOpened> opened, GRef<GDBusConnection> bus,
            const GError* error) {
  // `why` is empty when a connection exists; otherwise it is GLib's message, or a fixed text when
  // no error came back.
  const std::string why = bus ? "" : (error ? error->message : "unknown error");
  try {
    (*opened)(std::move(bus), why);
  } catch (...) {
    // What the caller does with the answer is its own to report.
  }
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<SessionBusOpened> opened(static_cast<SessionBusOpened*>(data));
  GPtr<GError> error;
  auto bus =
      GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, out(error)));
  answer(std::move(opened), std::move(bus), error.get());
}

void on_address(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<SessionBusOpened> opened(static_cast<SessionBusOpened*>(data));
  GPtr<GError> error;
  const GPtr<gchar> address(
      static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), out(error))));
  // With no address, the callback is answered with a null connection and the lookup's error, and
  // `opened` is freed when this function returns.
  if (!address) return answer(std::move(opened), {}, error.get());
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  // Ownership of the callback moves on to on_connected.
  g_dbus_connection_new_for_address(address.get(), flags, nullptr, nullptr, on_connected,
                                    opened.release());
}

// The shared connection, and the clients waiting while it is being made.
struct ProgramBus {
  GRef<GDBusConnection> bus;
  bool connecting = false;
  // Set once and never cleared, so the bus going away is reported only once per process.
  bool told_gone = false;
  std::vector<SessionBusOpened> waiting;
};

ProgramBus& program_bus() {
  static auto* bus = new ProgramBus;  // lives as long as the process
  return *bus;
}

void on_closed(GDBusConnection*, gboolean remote_peer_vanished, GError*, gpointer) noexcept {
  ProgramBus& shared = program_bus();
  // Only a vanished peer is reported; a close from this side says nothing.
  if (remote_peer_vanished && !shared.told_gone) {
    shared.told_gone = true;
    report("the session bus went away; the program uses it again once it is back");
  }
}

void on_program_bus(const GRef<GDBusConnection>& bus, const std::string& why) {
  ProgramBus& shared = program_bus();
  shared.connecting = false;
  if (bus) {
    // Keeps GLib from ending the process when the bus closes.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    g_signal_connect(bus.get(), "closed", G_CALLBACK(on_closed), nullptr);
    shared.bus = bus;
  }
  // The queue is taken before anyone is answered. A client that asks again from inside its
  // callback after a failure therefore lands in a fresh queue and starts a new attempt, instead of
  // being answered by this loop.
  std::vector<SessionBusOpened> waiting;
  waiting.swap(shared.waiting);
  for (auto& use : waiting) {
    try {
      use(bus, why);
    } catch (...) {
      // What a client does with the answer is its own to report.
    }
  }
}

}  // namespace

void with_session_bus(SessionBusOpened use) {
  ProgramBus& shared = program_bus();
  if (shared.bus && !g_dbus_connection_is_closed(shared.bus.get())) {
    return use(shared.bus, "");
  }
  // A closed connection is let go here so the new one replaces it.
  shared.bus = {};
  shared.waiting.push_back(std::move(use));
  if (shared.connecting) return;
  shared.connecting = true;
  open_session_bus(on_program_bus);
}

void open_session_bus(SessionBusOpened opened) {
  auto* waiting = new SessionBusOpened(std::move(opened));
  // The running task holds a reference of its own; its callback owns
  // `waiting`.
  const auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, on_address, waiting));
  g_task_run_in_thread(task.get(), find_address);
}

}  // namespace quorvane::host
