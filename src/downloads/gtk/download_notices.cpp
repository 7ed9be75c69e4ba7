#include "downloads/gtk/download_notices.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <vector>

#include "base/report.hpp"
#include "base/utf8.hpp"
#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"
#include "plugins/opener/gtk/launch.hpp"

namespace quorvane::host {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kApplicationName[] = "Quorvane Organizer";
// The launcher entry's and the installed icon's name.
constexpr char kDesktopEntry[] = "quorvane-organizer";
// A server that answers nothing would otherwise keep the call for 25 s.
constexpr int kCallTimeoutMs = 10000;

struct Notice {
  std::string summary;
  std::string body;
  std::string
      category;  // the notification server's standard ones: transfer.complete, transfer.error
  std::string reveal_path;  // what the default action shows, or empty
};

std::string display_folder(const std::string& path) {
  std::string folder = path.substr(0, path.rfind('/'));
  const std::string home = g_get_home_dir();
  if (folder == home) return "~";
  if (folder.starts_with(home + "/")) return "~" + folder.substr(home.size());
  return folder;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The notification server of the session, reached once; notices wait until
// it is known whether there is one.
class Notifier {
 public:
  static Notifier& instance() {
    static auto* notifier = new Notifier;  // lives as long as the process
    return *notifier;
  }

  void show(Notice notice) {
    // A bus that went away (the session's restarted) is connected to again.
    if (state_ == State::ready && g_dbus_connection_is_closed(bus_.get())) {
      bus_ = {};
      reveal_by_id_.clear();
      state_ = State::unconnected;
    }
    switch (state_) {
      case State::ready:
        send(notice);
        return;
      case State::unconnected:
        state_ = State::connecting;
        with_session_bus(
            [this](GRef<GDBusConnection> bus, const std::string&) { got_bus(std::move(bus)); });
        [[fallthrough]];
      case State::connecting:
        waiting_.push_back(std::move(notice));
        return;
    }
  }

 private:
  enum class State { unconnected, connecting, ready };

  void got_bus(GRef<GDBusConnection> bus) {
    bus_ = std::move(bus);
    // Without a bus, the notices so far are dropped (stderr has them) and
    // the next one tries again: the bus may be back by then.
    if (!bus_) {
      state_ = State::unconnected;
      waiting_.clear();
      return;
    }
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      g_dbus_connection_signal_subscribe(bus_.get(), kService, kService, member, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    }
    g_dbus_connection_call(bus_.get(), kService, kPath, kService, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           got_capabilities, this);
  }

  static void got_capabilities(GObject* source, GAsyncResult* result, gpointer self) noexcept {
    auto& notifier = *static_cast<Notifier*>(self);
    // A server that cannot list what it does may still show notices.
    GPtr<GError> error;
    const GPtr<GVariant> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
    if (reply) {
      GVariantIter* iter = nullptr;
      const char* capability = nullptr;
      g_variant_get(reply.get(), "(as)", &iter);
      const GPtr<GVariantIter> capabilities(iter);
      while (g_variant_iter_loop(capabilities.get(), "&s", &capability)) {
        if (std::string_view(capability) == "body-markup") notifier.markup_ = true;
      }
    }
    notifier.state_ = State::ready;
    for (const auto& notice : notifier.waiting_) notifier.send(notice);
    notifier.waiting_.clear();
  }

  void send(const Notice& notice) {
    // Names and folders need not be UTF-8; the bus takes nothing else.
    std::string body = utf8::lossy(notice.body);
    if (markup_) {
      body = GPtr<gchar>(g_markup_escape_text(body.c_str(), -1)).get();
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (!notice.reveal_path.empty()) {
      g_variant_builder_add(&actions, "s", "default");
      g_variant_builder_add(&actions, "s", "Show in Folder");
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    g_variant_builder_add(&hints, "{sv}", "category",
                          g_variant_new_string(notice.category.c_str()));
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", kApplicationName, 0u, kDesktopEntry,
                      utf8::lossy(notice.summary).c_str(), body.c_str(), &actions, &hints, -1);
    g_dbus_connection_call(bus_.get(), kService, kPath, kService, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           sent, new std::string(notice.reveal_path));
  }

  static void sent(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    std::unique_ptr<std::string> reveal_path(static_cast<std::string*>(data));
    // No notification server: standard error has said it already.
    GPtr<GError> error;
    const GPtr<GVariant> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
    if (!reply) return;
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    try {
      if (!reveal_path->empty()) instance().reveal_by_id_[id] = std::move(*reveal_path);
    } catch (...) {
    }
  }

  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* member,
                        GVariant* parameters, gpointer self) noexcept {
    auto& notifier = *static_cast<Notifier*>(self);
    try {
      const std::string_view signal = member;
      if (signal == "NotificationClosed" &&
          g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        notifier.reveal_by_id_.erase(id);
        return;
      }
      if (signal != "ActionInvoked" || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        return;
      }
      guint32 id = 0;
      const char* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      const auto found = notifier.reveal_by_id_.find(id);
      if (found == notifier.reveal_by_id_.end() || std::string_view(action) != "default") return;
      opener::reveal_in_file_manager(found->second, [](std::optional<std::string> error) {
        if (error) report(*error);
      });
    } catch (...) {
    }
  }

  State state_ = State::unconnected;
  GRef<GDBusConnection> bus_;
  bool markup_ = false;
  std::vector<Notice> waiting_;
  std::map<guint32, std::string> reveal_by_id_;
};

}  // namespace

void announce_download_saved(const std::string& path) {
  report("downloaded ", path);
  Notifier::instance().show({.summary = "Downloaded " + base_name(path),
                             .body = "In " + display_folder(path),
                             .category = "transfer.complete",
                             .reveal_path = path});
}

void announce_download_failed(const std::string& name, const std::string& reason) {
  report("download of ", name, " failed: ", reason);
  Notifier::instance().show({.summary = "Download of " + name + " failed",
                             .body = reason,
                             .category = "transfer.error",
                             .reveal_path = ""});
}

}  // namespace quorvane::host
