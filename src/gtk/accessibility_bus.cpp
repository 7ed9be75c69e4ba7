#include "gtk/accessibility_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/report.hpp"
#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"

namespace quorvane::host {
namespace {

// A bus launched on demand answers well inside this.
constexpr guint kBoundMs = 2000;

struct Lookup {
  bool done = false;
  std::string address;  // empty: the bus said there is none, or there is no bus
};

void on_address(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  const std::unique_ptr<std::shared_ptr<Lookup>> lookup(
      static_cast<std::shared_ptr<Lookup>*>(data));
  GPtr<GError> error;
  const GPtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (reply) {
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    (*lookup)->address = address;
  } else if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return;  // the bound ends the wait
  }
  (*lookup)->done = true;
}

gboolean on_bound(gpointer data) noexcept {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] != '\0';
}

}  // namespace

void find_accessibility_bus() {
  if (set("AT_SPI_BUS_ADDRESS") || set("NO_AT_BRIDGE")) return;  // nothing to ask
  // Shared with the callbacks, which may come after the wait has ended.
  auto lookup = std::make_shared<Lookup>();
  // The program's one connection: made here, asynchronously, it is the one
  // the colour-scheme reader and every later client use, so the wait below
  // costs no second handshake.
  with_session_bus([lookup](const GRef<GDBusConnection>& bus, const std::string&) {
    if (!bus) {
      lookup->done = true;  // no session bus: the bridge finds none at once either
      return;
    }
    g_dbus_connection_call(bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                           nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kBoundMs,
                           nullptr, on_address, new std::shared_ptr<Lookup>(lookup));
  });
  bool passed = false;
  const guint bound = g_timeout_add(kBoundMs, on_bound, &passed);
  while (!lookup->done && !passed) g_main_context_iteration(nullptr, TRUE);
  if (!passed) g_source_remove(bound);

  if (!lookup->address.empty()) {
    g_setenv("AT_SPI_BUS_ADDRESS", lookup->address.c_str(), TRUE);
  } else if (!lookup->done) {
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    report("the session bus did not answer within ", std::to_string(kBoundMs / 1000),
           " s; accessibility is off for this run");
  }
}

}  // namespace quorvane::host
