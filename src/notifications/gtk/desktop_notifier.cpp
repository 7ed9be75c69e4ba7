#include "notifications/gtk/desktop_notifier.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"
#include "notifications/activation_tokens.hpp"

namespace quorvane::host {
namespace {

constexpr char kServer[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// A server that answers nothing would otherwise keep a call for 25 s.
constexpr int kCallTimeoutMs = 10000;

// Whether a failed call means there is no server to show anything (rather
// than one that cannot do what was asked).
bool no_server(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
}

GVariant* notify_arguments(const std::string& application, const NotifyMessage& message,
                           ServerId replaces) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& action : message.actions) {
    g_variant_builder_add(&actions, "s", action.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : message.hints) {
    g_variant_builder_add(&hints, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  return g_variant_new("(susssasa{sv}i)", application.c_str(), replaces, kNotifyingDesktopEntry,
                       message.summary.c_str(), message.body.c_str(), &actions, &hints, -1);
}

class DesktopNotifier {
 public:
  // Lives as long as the process: bus callbacks may come at any time.
  static DesktopNotifier& get() {
    static auto* notifier = new DesktopNotifier;
    return *notifier;
  }

  void name(std::string application) { application_ = std::move(application); }

  NoticeId show(Notice notice, NoticeOwner owner, NoticeId replaces) {
    notice_closed_bus();
    BookChange change;
    const NoticeId id = book_.add(replaces, change);
    texts_.emplace(id, std::move(notice));
    owners_.emplace(id, std::move(owner));
    apply(change);
    return id;
  }

  void close(NoticeId notice) {
    notice_closed_bus();
    apply(book_.close(notice));
  }

 private:
  // Ready once the bus is there and its notification server has said what
  // it reads; no_server: the bus is there, the server is asked again.
  enum class State { unconnected, connecting, no_server, asking, ready };

  void apply(const BookChange& change) {
    for (const ServerStep& step : change.steps) waiting_.push_back(step);
    for (const NoticeId done : change.done) forget_owner(done);
    send_waiting();
  }

  void forget_owner(NoticeId notice) {
    owners_.erase(notice);
    // Its texts stay while its Notify still has to go (its id is what the
    // next one in its place waits for).
    const bool to_send = std::any_of(waiting_.begin(), waiting_.end(), [&](const ServerStep& s) {
      return s.call == ServerStep::Call::notify && s.notice == notice;
    });
    if (!to_send) texts_.erase(notice);
  }

  // A bus that went away (the session's restarted) is connected to again,
  // should its "closed" not have come yet.
  void notice_closed_bus() {
    if (bus_ && g_dbus_connection_is_closed(bus_.get())) lost_bus();
  }

  void send_waiting() {
    if (waiting_.empty() || sending_) return;
    switch (state_) {
      case State::ready:
        break;
      case State::unconnected:
        state_ = State::connecting;
        with_session_bus(
            [](GRef<GDBusConnection> bus, const std::string&) { get().connected(std::move(bus)); });
        return;
      case State::no_server:
        return ask_capabilities();
      case State::connecting:
      case State::asking:
        return;
    }
    // In order: a notice's close or replacement never overtakes its Notify.
    sending_ = true;
    while (!waiting_.empty()) {
      const ServerStep step = waiting_.front();
      waiting_.pop_front();
      if (step.call == ServerStep::Call::notify) {
        notify(step);
      } else {
        g_dbus_connection_call(bus_.get(), kServer, kPath, kInterface, "CloseNotification",
                               g_variant_new("(u)", step.id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                               kCallTimeoutMs, nullptr, nullptr, nullptr);
      }
    }
    sending_ = false;
  }

  void notify(const ServerStep& step) {
    auto texts = texts_.extract(step.notice);
    if (texts.empty()) {  // not kept: as if the server had refused it
      apply(book_.answered(step.notice, 0));
      return;
    }
    // Told to the book when the server answers, with the notice's id.
    g_dbus_connection_call(
        bus_.get(), kServer, kPath, kInterface, "Notify",
        notify_arguments(application_, notify_message(texts.mapped(), markup_), step.id),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_notified,
        new NoticeId(step.notice));
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    const std::unique_ptr<NoticeId> notice(static_cast<NoticeId*>(data));
    try {
      const GPtr<GVariant> reply(
          g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
      guint32 id = 0;  // none: refused, or no server
      if (reply) g_variant_get(reply.get(), "(u)", &id);
      auto& self = get();
      self.apply(self.book_.answered(*notice, id));
    } catch (...) {
    }
  }

  void connected(GRef<GDBusConnection> bus) {
    // Without a bus the notices so far are dropped; the next one tries
    // again, as the bus may be back by then.
    if (!bus) return give_up(State::unconnected);
    bus_ = std::move(bus);
    subscription_ =
        g_dbus_connection_signal_subscribe(bus_.get(), kServer, kInterface, nullptr, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, nullptr, nullptr);
    closed_handler_ = g_signal_connect(bus_.get(), "closed", G_CALLBACK(on_bus_closed), nullptr);
    server_watch_ =
        g_bus_watch_name_on_connection(bus_.get(), kServer, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_server_seen, on_server_gone, nullptr, nullptr);
    ask_capabilities();
  }

  void ask_capabilities() {
    state_ = State::asking;
    g_dbus_connection_call(bus_.get(), kServer, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           on_capabilities, nullptr);
  }

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer) noexcept {
    try {
      auto& self = get();
      GPtr<GError> error;
      const GPtr<GVariant> reply(
          g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
      // Asked on a bus that went meanwhile.
      if (G_DBUS_CONNECTION(source) != self.bus_.get() || self.state_ != State::asking) return;
      // No server (yet): the notices so far are dropped, and the next one
      // asks again. A server that cannot list what it does may still show
      // them.
      if (!reply && no_server(error.get())) return self.give_up(State::no_server);
      self.markup_ = false;
      if (reply) {
        const char** names = nullptr;
        g_variant_get(reply.get(), "(^a&s)", &names);
        const GPtr<const gchar*> capabilities(names);
        for (const char** it = capabilities.get(); it && *it; ++it) {
          if (std::string_view(*it) == "body-markup") self.markup_ = true;
        }
      }
      self.state_ = State::ready;
      self.send_waiting();
    } catch (...) {
    }
  }

  // Nothing reached the desktop: the notices are forgotten, their owners
  // told nothing (nothing showed).
  void give_up(State next) {
    state_ = next;
    waiting_.clear();
    book_.forget_all();
    owners_.clear();
    tokens_.clear();
    texts_.clear();
  }

  // The server's notifications went with it: forgotten, and their owners
  // told they closed. The ids of another server, or of the same one
  // started again, mean other notifications.
  void lost_server(State next) {
    state_ = next;
    waiting_.clear();
    texts_.clear();
    tokens_.clear();
    const std::vector<NoticeId> gone = book_.forget_all();
    const auto owners = std::exchange(owners_, {});
    for (const NoticeId notice : gone) {
      const auto owner = owners.find(notice);
      if (owner != owners.end() && owner->second.closed) owner->second.closed();
    }
  }

  void lost_bus() {
    const GRef<GDBusConnection> bus = std::exchange(bus_, {});
    g_dbus_connection_signal_unsubscribe(bus.get(), std::exchange(subscription_, 0));
    g_signal_handler_disconnect(bus.get(), std::exchange(closed_handler_, 0));
    g_bus_unwatch_name(std::exchange(server_watch_, 0));
    server_seen_ = false;
    lost_server(State::unconnected);
  }

  static void on_bus_closed(GDBusConnection* bus, gboolean, GError*, gpointer) noexcept {
    try {
      auto& self = get();
      if (bus == self.bus_.get()) self.lost_bus();
    } catch (...) {
    }
  }

  static void on_server_seen(GDBusConnection*, const char*, const char*, gpointer) noexcept {
    get().server_seen_ = true;
  }

  // Also called at first when nobody has the name yet (a server started
  // by the first call takes it later): only a server that was there goes.
  static void on_server_gone(GDBusConnection*, const char*, gpointer) noexcept {
    try {
      auto& self = get();
      if (!std::exchange(self.server_seen_, false)) return;
      if (self.state_ == State::ready) self.lost_server(State::no_server);
    } catch (...) {
    }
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
      // Taken whatever the click is on: a token is for one click.
      const std::string token = tokens_.take_for_click(id);
      const auto notice = book_.shown_as(id);
      if (!notice || std::string_view(text) != kClickAction) return;
      const auto owner = owners_.find(*notice);
      if (owner == owners_.end() || !owner->second.clicked) return;
      // A copy: what the owner does may close it.
      const auto clicked = owner->second.clicked;
      clicked(token);
    } else if (signal == "ActivationToken" && id_and_text) {
      // Sent just before the click it is for.
      g_variant_get(parameters, "(u&s)", &id, &text);
      tokens_.offered(id, text);
    } else if (signal == "NotificationClosed" &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      const auto notice = book_.closed_by_server(id);
      if (!notice) return;
      // Forgotten first: what the owner does about it is not closing it
      // again.
      auto owner = owners_.extract(*notice);
      forget_owner(*notice);
      if (!owner.empty() && owner.mapped().closed) owner.mapped().closed();
    }
  }

  std::string application_;  // the program's name
  NotificationBook book_;
  std::map<NoticeId, Notice> texts_;  // until its Notify goes
  std::map<NoticeId, NoticeOwner> owners_;
  ActivationTokens tokens_;
  std::deque<ServerStep> waiting_;  // until the server is known to be there

  State state_ = State::unconnected;
  GRef<GDBusConnection> bus_;
  guint subscription_ = 0;
  gulong closed_handler_ = 0;
  guint server_watch_ = 0;
  bool server_seen_ = false;
  bool markup_ = false;
  bool sending_ = false;
};

}  // namespace

void name_notices(std::string application) { DesktopNotifier::get().name(std::move(application)); }

NoticeId show_notice(Notice notice, NoticeOwner owner, NoticeId replaces) {
  return DesktopNotifier::get().show(std::move(notice), std::move(owner), replaces);
}

void close_notice(NoticeId notice) { DesktopNotifier::get().close(notice); }

}  // namespace quorvane::host
