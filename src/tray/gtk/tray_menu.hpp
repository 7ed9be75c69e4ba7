#pragma once
// A page's menu exported for the tray over the dbusmenu protocol
// (com.canonical.dbusmenu) on a tray icon's connection: hosts read its
// layout, hear its changes (LayoutUpdated, ItemsPropertiesUpdated) and send
// clicks back (Event "clicked"), which activate the item as a click in a
// window menu does. Main thread only; unexported when destroyed.

#include <gio/gio.h>

#include <memory>

#include "menus/menu_model.hpp"
#include "tray/tray_menu_layout.hpp"

namespace quorvane::host {

class TrayMenuExport {
 public:
  // Throws std::runtime_error when the path cannot be exported.
  TrayMenuExport(GDBusConnection* bus, const char* path, std::shared_ptr<MenuItemResource> menu);
  ~TrayMenuExport();
  TrayMenuExport(const TrayMenuExport&) = delete;
  TrayMenuExport& operator=(const TrayMenuExport&) = delete;

 private:
  void changed(const MenuChange& change);
  void method(const char* name, GVariant* parameters, GDBusMethodInvocation* invocation);
  bool clicked(int id, const char* event);

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self) noexcept;
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                   const char* name, GError** error, gpointer self) noexcept;

  GDBusConnection* bus_;  // the icon's; it outlives this export
  std::string path_;
  DbusMenuIds ids_;
  MenuSubscription subscription_;
  guint object_ = 0;
  guint32 revision_ = 1;
};

}  // namespace quorvane::host
