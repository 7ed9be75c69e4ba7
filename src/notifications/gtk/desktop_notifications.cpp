#include "notifications/gtk/desktop_notifications.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"
#include "window/page_text_bounds.hpp"

namespace quorvane::host {
namespace {

constexpr char kServer[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kApplicationName[] = "Quorvane Organizer";
// The launcher entry's and the installed icon's name.
constexpr char kDesktopEntry[] = "quorvane-organizer";
// A server that answers nothing would otherwise keep a call for 25 s.
constexpr int kCallTimeoutMs = 10000;
// Notifications a server keeps showing (some never close them) are
// forgotten beyond this many: a click on the oldest then does nothing.
constexpr size_t kMostRemembered = 64;

// One notification on the desktop, from the page's show to the server's
// NotificationClosed.
struct Shown {
  Shown(GtkWindow* window, WebKitNotification* notification, uint64_t serial, std::string tag)
      : serial(serial), tag(std::move(tag)) {
    g_weak_ref_init(&window_ref, window);
    g_weak_ref_init(&notification_ref, notification);
  }
  ~Shown() {
    g_weak_ref_clear(&window_ref);
    g_weak_ref_clear(&notification_ref);
  }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  GRef<GtkWindow> window() {
    return GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&window_ref)));
  }
  GRef<WebKitNotification> notification() {
    return GRef<WebKitNotification>::adopt(
        static_cast<WebKitNotification*>(g_weak_ref_get(&notification_ref)));
  }

  GWeakRef window_ref;        // the window to bring forward; it may go first
  GWeakRef notification_ref;  // the engine drops it when the page goes
  const uint64_t serial;      // ours, until the server gives its id
  guint32 id = 0;             // the server's, once it answered
  bool closed_early = false;  // the page closed it before the server answered
  bool closing = false;       // the page closed it; the server is told soon
  std::string tag;
  std::string activation_token;  // sent by the server just before a click
};

class DesktopNotifications {
 public:
  // Lives as long as the process: bus callbacks may come at any time.
  static DesktopNotifications& get() {
    static auto* notifications = new DesktopNotifications;
    return *notifications;
  }

  void show(GtkWindow* window, WebKitNotification* notification) {
    const char* tag_text = webkit_notification_get_tag(notification);
    std::string tag = tag_text ? tag_text : "";
    guint32 replaces = 0;
    if (!tag.empty()) {
      const auto it = find_if([&](Shown& s) { return s.tag == tag && s.id != 0; });
      if (it != shown_.end()) {
        replaces = (*it)->id;
        shown_.erase(it);
      }
    }
    if (shown_.size() >= kMostRemembered) shown_.erase(shown_.begin());
    const uint64_t serial = ++last_serial_;
    shown_.push_back(std::make_unique<Shown>(window, notification, serial, std::move(tag)));
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), nullptr);

    // The desktop lays the page's texts out as they come: bounded, as every
    // widget a page fills is.
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    when_connected([serial, replaces,
                    title = bound_page_text(title ? title : "", PageText::notification_title),
                    body = bound_page_text(body ? body : "", PageText::notification_body)] {
      get().notify(serial, replaces, title, body);
    });
  }

 private:
  // Ready once the bus is there and its notification server has said what
  // it reads.
  enum class State { unconnected, connecting, no_server, ready };
  using List = std::vector<std::unique_ptr<Shown>>;

  template <class Match>
  List::iterator find_if(Match match) {
    return std::find_if(shown_.begin(), shown_.end(), [&](auto& s) { return match(*s); });
  }

  void forget(uint64_t serial) {
    const auto it = find_if([&](Shown& s) { return s.serial == serial; });
    if (it != shown_.end()) shown_.erase(it);
  }

  // Runs `task` once it is known whether there is a session bus (bus_ is
  // set then) and a notification server, and whether that reads markup.
  void when_connected(std::function<void()> task) {
    // A bus that went away (the session's ended, or restarted) is
    // connected to again.
    if (state_ != State::connecting && bus_ && g_dbus_connection_is_closed(bus_.get())) {
      bus_ = {};
      state_ = State::unconnected;
    }
    if (state_ == State::ready) return task();
    waiting_.push_back(std::move(task));
    if (state_ == State::connecting) return;
    if (state_ == State::no_server) return ask_capabilities();
    state_ = State::connecting;
    with_session_bus(
        [](GRef<GDBusConnection> bus, const std::string&) { get().connected(std::move(bus)); });
  }

  void connected(GRef<GDBusConnection> bus) {
    bus_ = std::move(bus);
    // Without a bus, the notifications so far are dropped and the next one
    // tries again.
    if (!bus_) return run_waiting(State::unconnected);
    g_dbus_connection_signal_subscribe(bus_.get(), kServer, kInterface, nullptr, kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_signal, nullptr, nullptr);
    ask_capabilities();
  }

  void ask_capabilities() {
    state_ = State::connecting;
    g_dbus_connection_call(bus_.get(), kServer, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           on_capabilities, nullptr);
  }

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer) noexcept {
    auto& self = get();
    const GPtr<GVariant> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    // No server (yet): the notifications so far are dropped, and the next
    // one asks again.
    if (!reply) return self.run_waiting(State::no_server);
    const char** names = nullptr;
    g_variant_get(reply.get(), "(^a&s)", &names);
    const GPtr<const gchar*> capabilities(names);
    self.markup_ = false;
    for (const char** it = capabilities.get(); it && *it; ++it) {
      if (std::string_view(*it) == "body-markup") self.markup_ = true;
    }
    self.run_waiting(State::ready);
  }

  void run_waiting(State next) {
    state_ = next;
    auto waiting = std::exchange(waiting_, {});
    try {
      for (auto& task : waiting) task();
    } catch (...) {
    }
  }

  void notify(uint64_t serial, guint32 replaces, const std::string& title,
              const std::string& body) {
    if (state_ != State::ready) return forget(serial);
    // The page's text is plain; a server that reads markup in bodies gets
    // it escaped (a summary is never markup).
    std::string text = utf8::lossy(body);
    if (markup_) {
      text = GPtr<gchar>(g_markup_escape_text(text.c_str(), -1)).get();
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Whose it is: the desktop shows the launcher entry's name and icon.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    GVariant* arguments =
        g_variant_new("(susssasa{sv}i)", kApplicationName, replaces, kDesktopEntry,
                      utf8::lossy(title).c_str(), text.c_str(), &actions, &hints, -1);
    g_dbus_connection_call(bus_.get(), kServer, kPath, kInterface, "Notify", arguments,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           on_notified, new uint64_t(serial));
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    const std::unique_ptr<uint64_t> serial(static_cast<uint64_t*>(data));
    auto& self = get();
    const GPtr<GVariant> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    // No server, or it refused: nothing is showing.
    if (!reply) return self.forget(*serial);
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    const auto it = self.find_if([&](Shown& s) { return s.serial == *serial; });
    if (it == self.shown_.end()) return;
    if ((*it)->closed_early) {
      self.shown_.erase(it);
      return close_on_server(G_DBUS_CONNECTION(source), id);
    }
    (*it)->id = id;
  }

  static void close_on_server(GDBusConnection* bus, guint32 id) {
    g_dbus_connection_call(bus, kServer, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, nullptr, nullptr);
  }

  // The page closed it (or the engine did, as the page went).
  static void on_page_closed(WebKitNotification* notification, gpointer) noexcept {
    auto& self = get();
    g_signal_handlers_disconnect_by_func(notification, reinterpret_cast<gpointer>(on_page_closed),
                                         nullptr);
    const auto it = self.find_if([&](Shown& s) { return s.notification().get() == notification; });
    if (it == self.shown_.end()) return;
    if ((*it)->id == 0) {
      (*it)->closed_early = true;
      return;
    }
    // Told to the server once the engine is done: it closes a notification
    // and shows the one with the same tag in one go, and that is one
    // replacement on the desktop (show() takes the closing one's place).
    (*it)->closing = true;
    g_idle_add(close_closing, nullptr);
  }

  static gboolean close_closing(gpointer) noexcept {
    auto& self = get();
    for (auto it = self.shown_.begin(); it != self.shown_.end();) {
      if (!(*it)->closing) {
        ++it;
        continue;
      }
      if (self.bus_) close_on_server(self.bus_.get(), (*it)->id);
      it = self.shown_.erase(it);
    }
    return G_SOURCE_REMOVE;
  }

  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer) noexcept {
    try {
      get().take_signal(signal, parameters);
    } catch (...) {
    }
  }

  void take_signal(std::string_view signal, GVariant* parameters) {
    const bool id_and_text = g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
    guint32 id = 0;
    const char* text = nullptr;
    if (signal == "ActionInvoked" && id_and_text) {
      g_variant_get(parameters, "(u&s)", &id, &text);
      const auto it = find_if([&](Shown& s) { return s.id == id; });
      if (it == shown_.end() || std::string_view(text) != "default") return;
      clicked(**it);
    } else if (signal == "ActivationToken" && id_and_text) {
      g_variant_get(parameters, "(u&s)", &id, &text);
      const auto it = find_if([&](Shown& s) { return s.id == id; });
      if (it != shown_.end()) (*it)->activation_token = text;
    } else if (signal == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      const auto it = find_if([&](Shown& s) { return s.id == id; });
      if (it == shown_.end()) return;
      // Forgotten first: closing it for the page is not closing it again.
      const std::unique_ptr<Shown> shown = std::move(*it);
      shown_.erase(it);
      if (auto notification = shown->notification()) webkit_notification_close(notification.get());
    }
  }

  static void clicked(Shown& shown) {
    if (auto window = shown.window()) {
      // The token lets the window come forward past focus-stealing
      // prevention: the click was the user's.
      if (!shown.activation_token.empty()) {
        gtk_window_set_startup_id(window.get(), shown.activation_token.c_str());
      }
      gtk_window_present(window.get());
    }
    if (auto notification = shown.notification()) webkit_notification_clicked(notification.get());
  }

  State state_ = State::unconnected;
  GRef<GDBusConnection> bus_;
  bool markup_ = false;
  std::vector<std::function<void()>> waiting_;
  List shown_;
  uint64_t last_serial_ = 0;
};

}  // namespace

void show_on_desktop(GtkWindow* window, WebKitNotification* notification) {
  DesktopNotifications::get().show(window, notification);
}

}  // namespace quorvane::host
