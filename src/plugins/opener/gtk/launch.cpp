#include "plugins/opener/gtk/launch.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "base/io_error.hpp"
#include "gtk/gref.hpp"
#include "gtk/session_bus.hpp"
#include "plugins/opener/gtk/launch_context.hpp"

namespace quorvane::host::opener {
namespace {

// A file manager that has to be started by bus activation may take a moment;
// past this the folder is opened instead.
constexpr int kShowItemsTimeoutMs = 5000;

std::string error_text(const GPtr<GError>& error) {
  return error && error->message ? error->message : "unknown error";
}

struct Launch {
  LaunchDone done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GPtr<GError> error;
  try {
    if (g_app_info_launch_default_for_uri_finish(result, out(error))) {
      launch->done(std::nullopt);
    } else {
      launch->done(error_text(error));
    }
  } catch (...) {
  }
}

struct Reveal {
  std::string item_uri;
  std::string folder_uri;
  // The one for this click, whichever program ends up showing the file.
  std::string startup_id;
  LaunchDone done;

  void open_folder_instead() { launch_default_for_uri(folder_uri, std::move(done), startup_id); }
};

void shown(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GPtr<GError> error;
  try {
    const GPtr<GVariant> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
    if (reply) {
      reveal->done(std::nullopt);
      return;
    }
    reveal->open_folder_instead();
  } catch (...) {
  }
}

void got_bus(std::unique_ptr<Reveal> reveal, const GRef<GDBusConnection>& bus) {
  try {
    if (!bus) {
      reveal->open_folder_instead();
      return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", reveal->item_uri.c_str());
    // Made first: the call's arguments may be taken in any order, the
    // release of `reveal` before this.
    GVariant* arguments = g_variant_new("(ass)", &uris, reveal->startup_id.c_str());
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kShowItemsTimeoutMs, nullptr, shown, reveal.release());
  } catch (...) {
  }
}

}  // namespace

void launch_default_for_uri(const std::string& uri, LaunchDone done,
                            const std::string& activation_token) {
  const auto context = launch_context(activation_token);
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, launched,
                                          new Launch{std::move(done)});
}

void reveal_in_file_manager(const std::string& path, LaunchDone done,
                            const std::string& activation_token) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    done("Failed to reveal " + path + ": " + io_error::from_errno(errno));
    return;
  }
  // Relative paths are taken from the working directory, as GIO does.
  auto item = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  auto folder = GRef<GFile>::adopt(g_file_get_parent(item.get()));
  auto uri_of = [](GFile* file) {
    const GPtr<gchar> uri(g_file_get_uri(file));
    return std::string(uri ? uri.get() : "");
  };
  // Whichever program shows folders is the one the file manager's startup
  // id is made for; without one, none is made.
  const auto file_manager =
      GRef<GAppInfo>::adopt(g_app_info_get_default_for_type("inode/directory", FALSE));
  auto* reveal = new Reveal{uri_of(item.get()), uri_of(folder ? folder.get() : item.get()),
                            startup_id_for(file_manager.get(), activation_token), std::move(done)};
  with_session_bus([reveal](const GRef<GDBusConnection>& bus, const std::string&) {
    got_bus(std::unique_ptr<Reveal>(reveal), bus);
  });
}

}  // namespace quorvane::host::opener
