#include "window/gtk/desktop_theme.hpp"

// The desktop's light/dark choice comes from the desktop portal's Settings
// interface on the session bus. GDBus is the client: GIO is linked already
// (GTK needs it), its asynchronous calls, timeouts and cancellables run on the
// GLib main loop that the window uses, so replies and SettingChanged signals
// arrive on the main thread without a dispatch thread or watch plumbing of our
// own, which libdbus-1 would need.
//
// WebKitGTK derives the pages' `prefers-color-scheme` from the same GTK
// setting that themes the window frame, and follows it live, so setting
// "gtk-application-prefer-dark-theme" is all that both need.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "gtk/gref.hpp"

namespace quorvane::host {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// How long connecting and the first read may take before the window simply
// keeps GTK's own setting. The window never waits for it: it only ends the
// attempt. A portal that is started on demand still answers well inside it.
constexpr guint kFirstAnswerBoundMs = 2000;

// Process-lifetime state, touched on the main thread only.
struct Follower {
  GRef<GCancellable> first_answer;  // cancelled when the bound passes
  guint bound_timer = 0;
  // Our own connection rather than the process's shared one: the shared
  // connection ends the process when the bus goes away, which a theme watcher
  // must not do.
  GRef<GDBusConnection> bus;
};

Follower& follower() {
  static Follower* instance = new Follower;  // never destroyed: the watch lasts the whole run
  return *instance;
}

// Portal values: 0 no preference, 1 prefer dark, 2 prefer light. Anything else
// leaves the current setting alone.
std::optional<bool> prefers_dark(GVariant* value) {
  // Read (older portals) wraps the value in one more variant than ReadOne;
  // unwrap as many as there are.
  GPtr<GVariant> v(g_variant_ref(value));
  while (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) {
    v.reset(g_variant_get_variant(v.get()));
  }
  std::optional<bool> dark;
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) {
    switch (g_variant_get_uint32(v.get())) {
      case 1:
        dark = true;
        break;
      case 0:
      case 2:
        dark = false;
        break;
      default:
        break;
    }
  }
  return dark;
}

void apply(GVariant* value) {
  const auto dark = prefers_dark(value);
  GtkSettings* settings = gtk_settings_get_default();
  if (!dark || !settings) return;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (static_cast<bool>(current) == *dark) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
}

void end_first_answer() {
  auto& f = follower();
  if (f.bound_timer != 0) {
    g_source_remove(f.bound_timer);
    f.bound_timer = 0;
  }
}

gboolean on_bound_passed(gpointer) noexcept {
  auto& f = follower();
  f.bound_timer = 0;
  g_cancellable_cancel(f.first_answer.get());
  return G_SOURCE_REMOVE;
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) noexcept {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  const GPtr<GVariant> owned(value);
  if (g_str_equal(name_space, kAppearanceNamespace) && g_str_equal(key, kColorSchemeKey)) {
    apply(value);
  }
}

// Applies a Read/ReadOne reply, or keeps GTK's own setting when there is
// none (no portal, no such setting, or the bound passed).
void take_reply(const GPtr<GVariant>& reply, const GPtr<GError>& error) {
  if (reply) {
    const GPtr<GVariant> value(g_variant_get_child_value(reply.get(), 0));
    apply(value.get());
  } else {
    g_debug("desktop colour scheme not read: %s", error->message);
  }
  end_first_answer();
}

void on_read_reply(GObject* source, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  const GPtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  take_reply(reply, error);
}

void call_settings(const char* method, GAsyncReadyCallback done) {
  auto& f = follower();
  g_dbus_connection_call(f.bus.get(), kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, f.first_answer.get(),
                         done, nullptr);
}

void on_read_one_reply(GObject* source, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  const GPtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (!reply && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    // Portals from before ReadOne existed answer Read only.
    call_settings("Read", on_read_reply);
    return;
  }
  take_reply(reply, error);
}

void on_connected(GObject*, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  auto connection =
      GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, out(error)));
  if (!connection) {
    g_debug("no session bus for the desktop colour scheme: %s", error->message);
    end_first_answer();
    return;
  }
  auto& f = follower();
  f.bus = std::move(connection);
  GDBusConnection* bus = f.bus.get();
  // Subscribe before reading, so a switch made while the read is under way
  // is not lost. The subscription lasts as long as the process.
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                     kPortalPath, kAppearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                     on_setting_changed, nullptr, nullptr);
  call_settings("ReadOne", on_read_one_reply);
}

void find_session_bus(GTask* task, gpointer, gpointer, GCancellable* cancellable) noexcept {
  // Runs on a worker thread: without DBUS_SESSION_BUS_ADDRESS this may start
  // a bus through autolaunch, which must not hold up the main loop.
  GPtr<GError> error;
  GPtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable, out(error)));
  // The task takes over whichever came back.
  if (address) {
    g_task_return_pointer(task, address.release(), g_free);
  } else {
    g_task_return_error(task, error.release());
  }
}

void on_session_bus_found(GObject*, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  const GPtr<gchar> address(
      static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), out(error))));
  if (!address) {
    g_debug("no session bus address: %s", error->message);
    end_first_answer();
    return;
  }
  const auto flags =
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address.get(), flags, nullptr, follower().first_answer.get(),
                                    on_connected, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() {
  auto& f = follower();
  if (f.first_answer) return;  // already following
  f.first_answer = GRef<GCancellable>::adopt(g_cancellable_new());
  f.bound_timer = g_timeout_add(kFirstAnswerBoundMs, on_bound_passed, nullptr);
  // The running task holds a reference of its own.
  const auto task =
      GRef<GTask>::adopt(g_task_new(nullptr, f.first_answer.get(), on_session_bus_found, nullptr));
  g_task_run_in_thread(task.get(), find_session_bus);
}

}  // namespace quorvane::host
