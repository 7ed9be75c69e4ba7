#pragma once
// A tray icon: a StatusNotifierItem on the session bus (org.kde.StatusNotifierItem
// at /StatusNotifierItem), registered with the desktop's StatusNotifierWatcher
// whenever one is there, and a resource of the page that made it.
//
// Each icon has a bus connection of its own (open_session_bus), not the
// program's one (with_session_bus), on purpose: an icon exports
// /StatusNotifierItem, the one path hosts look at, so two icons on one
// connection would collide; under a name of its own per connection, every
// icon sits there, and closing the connection leaves nothing of it on the
// bus. Everything runs on the main thread; bus calls are asynchronous, and
// the connection is made as session_bus.hpp says.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/outcome.hpp"
#include "gtk/gref.hpp"
#include "images/image_resource.hpp"
#include "runtime/resource_table.hpp"
#include "runtime/worker_pool.hpp"

namespace quorvane::host {

class MenuItemResource;
class TrayMenuExport;

class TrayResource : public Resource, public std::enable_shared_from_this<TrayResource> {
 public:
  using Made = std::function<void(Outcome<std::shared_ptr<TrayResource>>)>;
  // Connects to the session bus and puts an icon `id` there; `made` runs on
  // the main thread with the icon, or with why there is none (no bus).
  static void open(std::string id, Made made);

  // The icon of `webview`'s page called `id`, if there is one.
  static TrayResource* find(std::string_view webview, std::string_view id);

  // Where the host's clicks go: an event name and its payload.
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;
  // The icon became resource `rid` of `webview`'s page: it is found by id
  // from now on, and its events go to `emit`.
  void adopt(std::string webview, ResourceId rid, Emit emit);

  TrayResource(GRef<GDBusConnection> bus, std::string id);
  ~TrayResource() override;
  TrayResource(const TrayResource&) = delete;
  TrayResource& operator=(const TrayResource&) = delete;

  std::string_view kind() const override { return "tray icon"; }
  const std::string& id() const { return id_; }
  ResourceId rid() const { return rid_; }
  const std::string& bus_name() const { return bus_name_; }

  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  void set_visible(bool visible);
  void set_show_menu_on_left_click(bool on_left_click);
  // The folder icon files go to from now on; empty: a private one in the
  // user's runtime folder. The icon shown now is written there again. A
  // folder that is not the user's own, or that others may write in, is
  // refused.
  Outcome<Nothing> set_temp_dir(std::string folder, WorkerPool& pool);
  // Shown at once as pixels, and as a PNG file once a worker wrote it (for
  // hosts that read icon names only). Null removes the icon.
  void set_icon(std::shared_ptr<const ImageResource> image, WorkerPool& pool);
  // The menu hosts show for the icon, exported at /MenuBar; null: none.
  void set_menu(std::shared_ptr<MenuItemResource> menu);

 private:
  void start();
  void register_with_watcher();
  void changed(std::initializer_list<const char*> properties, const char* signal,
               GVariant* signal_args = nullptr);
  void write_icon_file(WorkerPool& pool);
  void forget_icon_file();
  void clicked(std::string_view method, int x, int y);
  void scrolled(int delta, std::string_view orientation);
  GVariant* property(std::string_view name) const;

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self) noexcept;
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* name, GError** error, gpointer self) noexcept;
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self) noexcept;
  static void on_name_lost(GDBusConnection*, const char*, gpointer self) noexcept;
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                  gpointer self) noexcept;
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self) noexcept;

  GRef<GDBusConnection> bus_;
  GRef<GCancellable> cancel_;
  const std::string id_;
  const std::string bus_name_;
  std::string webview_;
  ResourceId rid_ = 0;
  Emit emit_;

  guint object_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;

  std::string title_;
  std::string tooltip_;
  bool visible_ = true;
  bool menu_on_left_click_ = true;

  std::shared_ptr<const ImageResource> image_;
  GPtr<GVariant> pixmaps_;   // a(iiay), sunk; empty when no icon
  std::string temp_dir_;     // as the page set it; empty: the private folder
  std::string icon_folder_;  // where the icon file shown now is
  std::string icon_stem_;    // its name without ".png"; empty: none
  std::uint64_t icon_serial_ = 0;

  std::unique_ptr<TrayMenuExport> menu_;
};

}  // namespace quorvane::host
