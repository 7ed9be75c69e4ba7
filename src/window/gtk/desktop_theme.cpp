#include "window/gtk/desktop_theme.hpp"

// The desktop's light/dark choice comes from the desktop portal's Settings
// interface on the session bus. GDBus is the client: GIO is linked already
// (GTK needs it), its asynchronous calls run on the GLib main loop that the
// window uses, so replies and SettingChanged signals arrive on the main
// thread without a dispatch thread or watch plumbing of our own, which
// libdbus-1 would need. The connection is the program's one
// (session_bus.hpp); when the bus goes away, the watch is set up again on
// the next one as soon as the bus is back.
//
// WebKitGTK derives the pages' `prefers-color-scheme` from the same GTK
// setting that themes the window frame, and follows it live, so setting
// "gtk-application-prefer-dark-theme" is all that both need.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"

namespace quorvane::host {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// How long the first window waits for the portal's first answer, so that
// it opens in the desktop's scheme rather than switching right after. A
// portal started on demand answers well inside it; past it, the window
// opens with GTK's own setting and takes the answer when it comes.
constexpr guint kFirstAnswerBoundMs = 2000;

// After the bus went away, the pause before asking for it again: short at
// first (a restarted bus is back within a second), longer while it stays away.
constexpr guint kFirstRetryMs = 250;
constexpr guint kLongestRetryMs = 30000;

// Process-lifetime state, touched on the main thread only.
struct Follower {
  bool started = false;
  // The program's connection (session_bus.hpp) while the watch is on it.
  GRef<GDBusConnection> bus;
  guint subscription = 0;  // SettingChanged
  guint portal_watch = 0;  // the portal's name
  gulong closed_handler = 0;
  guint retry_timer = 0;
  guint retry_pause_ms = kFirstRetryMs;
  // Told once that the first window may open; null afterwards.
  std::function<void()> window_may_start;
  guint bound_timer = 0;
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

void let_the_window_start() {
  auto& f = follower();
  if (f.bound_timer != 0) g_source_remove(std::exchange(f.bound_timer, 0u));
  if (auto start = std::exchange(f.window_may_start, nullptr)) start();
}

gboolean on_bound_passed(gpointer) noexcept {
  follower().bound_timer = 0;
  g_debug("no desktop colour scheme within %u ms; it applies when it comes", kFirstAnswerBoundMs);
  let_the_window_start();
  return G_SOURCE_REMOVE;
}

// Applies a Read/ReadOne reply, or keeps the current setting when there is
// none (no such setting, or no answer).
void take_reply(const GPtr<GVariant>& reply, const GPtr<GError>& error) {
  if (reply) {
    const GPtr<GVariant> value(g_variant_get_child_value(reply.get(), 0));
    apply(value.get());
  } else {
    g_debug("desktop colour scheme not read: %s", error->message);
  }
  let_the_window_start();
}

void on_read_reply(GObject* source, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  const GPtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  take_reply(reply, error);
}

// Nothing cancels the call: an answer that comes after the first window
// opened (a slow bus, a portal slow to start) still applies.
void call_settings(GDBusConnection* bus, const char* method, GAsyncReadyCallback done) {
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, done, nullptr);
}

void on_read_one_reply(GObject* source, GAsyncResult* result, gpointer) noexcept {
  GPtr<GError> error;
  auto* bus = G_DBUS_CONNECTION(source);
  const GPtr<GVariant> reply(g_dbus_connection_call_finish(bus, result, out(error)));
  if (!reply && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    // Portals from before ReadOne existed answer Read only.
    call_settings(bus, "Read", on_read_reply);
    return;
  }
  take_reply(reply, error);
}

// The portal is on the bus: at the start, or started again later (after
// the bus came back, say). What it holds now may differ from what the
// window shows.
void on_portal_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer) noexcept {
  call_settings(bus, "ReadOne", on_read_one_reply);
}

// No portal (none on the bus and none to start, or it left): nothing to
// wait for; GTK's own setting stays until one appears.
void on_portal_vanished(GDBusConnection*, const gchar*, gpointer) noexcept {
  let_the_window_start();
}

void connect_again();

gboolean on_retry(gpointer) noexcept {
  follower().retry_timer = 0;
  connect_again();
  return G_SOURCE_REMOVE;
}

void retry_later() {
  auto& f = follower();
  if (f.retry_timer != 0) return;
  f.retry_timer = g_timeout_add(f.retry_pause_ms, on_retry, nullptr);
  f.retry_pause_ms = std::min(f.retry_pause_ms * 2, kLongestRetryMs);
}

// The bus went away (session_bus.cpp has told stderr): what was on it is
// gone, and the watch starts again on the next connection.
void on_closed(GDBusConnection* bus, gboolean, GError*, gpointer) noexcept {
  auto& f = follower();
  if (bus != f.bus.get()) return;
  g_dbus_connection_signal_unsubscribe(bus, std::exchange(f.subscription, 0u));
  g_bus_unwatch_name(std::exchange(f.portal_watch, 0u));
  g_signal_handler_disconnect(bus, std::exchange(f.closed_handler, 0ul));
  f.bus = {};
  retry_later();
}

void watch(GRef<GDBusConnection> connection) {
  auto& f = follower();
  f.bus = std::move(connection);
  f.retry_pause_ms = kFirstRetryMs;
  GDBusConnection* bus = f.bus.get();
  f.closed_handler = g_signal_connect(bus, "closed", G_CALLBACK(on_closed), nullptr);
  // Subscribe before reading, so that a switch made while the read is
  // under way is not lost.
  f.subscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  // The read follows the portal's name, so that a portal started after the
  // program (or again) is read too; asking the bus to start one if none is
  // there keeps the on-demand start a plain call would have made.
  f.portal_watch =
      g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                     on_portal_appeared, on_portal_vanished, nullptr, nullptr);
}

void connect_again() {
  with_session_bus([](GRef<GDBusConnection> bus, const std::string&) {
    // Still away: ask again after a while, for as long as the program runs.
    if (!bus) return retry_later();
    if (!follower().bus) watch(std::move(bus));
  });
}

}  // namespace

void follow_desktop_color_scheme(std::function<void()> window_may_start) {
  auto& f = follower();
  if (f.started) return window_may_start();  // already following
  f.started = true;
  f.window_may_start = std::move(window_may_start);
  f.bound_timer = g_timeout_add(kFirstAnswerBoundMs, on_bound_passed, nullptr);
  with_session_bus([](GRef<GDBusConnection> bus, const std::string& why) {
    if (bus) return watch(std::move(bus));
    // No bus at the start: GTK's own setting, for the whole run.
    g_debug("no session bus for the desktop colour scheme: %s", why.c_str());
    let_the_window_start();
  });
}

}  // namespace quorvane::host
