/*
 * Publishes each TrayResource as a StatusNotifierItem on the session bus. The constructor adds the
 * icon to a process-wide list. start registers the item object, claims a per-icon bus name and
 * watches for the watcher, registering once the name is owned and the watcher is present. Property
 * reads come from the resource's fields, and most setters announce changes through changed.
 * Pictures go out as pixmaps at once and as PNG files written on a worker pool, applied on the
 * main thread only while still current. Clicks and scrolls reaching on_method become page events
 * through adopt's callback.
 */
#include "tray/gtk/tray_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/report.hpp"
#include "gtk/main_thread.hpp"
#include "gtk/session_bus.hpp"
#include "tray/gtk/tray_menu.hpp"
#include "tray/icon_folder.hpp"
#include "tray/tray_pixels.hpp"

namespace quorvane::host {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kMenuPath[] = "/MenuBar";
// What hosts take for "this item has no exported menu".
constexpr char kNoMenuPath[] = "/NO_DBUSMENU";
// A watcher that answers nothing would otherwise keep a call for 25 s.
constexpr int kCallTimeoutMs = 10000;

// property and on_method answer these names. on_method treats every method other than Scroll as
// taking (ii).
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="NewMenu"/>
  </interface>
</node>)xml";

// Parsed once for the process. The XML holds one interface, hence index 0.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// Holds every constructed TrayResource, adopted or not, until its destructor removes it; find
// scans this list.
std::vector<TrayResource*>& live_icons() {
  static std::vector<TrayResource*> icons;
  return icons;
}

// The name combines the process id with a counter, so two icons of one process never share a name.
// The third icon of process 4242 ends in -4242-3.
std::string next_bus_name() {
  static std::atomic<unsigned> serial{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

std::string private_icon_folder() {
  return std::string(g_get_user_runtime_dir()) + "/quorvane-organizer-tray";
}

// An empty stem means no file was recorded, so nothing is unlinked. An unlink failure is ignored.
void remove_icon_file(const std::string& folder, const std::string& stem) {
  if (stem.empty()) return;
  const std::string path = folder + "/" + stem + ".png";
  g_unlink(path.c_str());
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Builds one pixmap: width, height and the bytes produced by argb32_network_order.
GVariant* pixmaps_of(const ImageResource& image) {
  const auto argb = argb32_network_order(image);
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
  GVariant* pixmap = g_variant_new("(ii@ay)", image.width, image.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// Writes the image as a new PNG file in `folder`; its name without ".png", or
// why not. The folder is checked and each file made new every time: the
// folder is in a shared place, and what was there a moment ago proves nothing.
Outcome<std::string> write_png(const ImageResource& image, const std::string& folder,
                               IconFolderKind kind) {
  auto opened = open_icon_folder(folder, kind);
  if (!opened.ok()) return Failure{opened.error()};
  // The pixbuf borrows image.rgba with no destroy function, so the image must outlive the save.
  // The rowstride is width*4, four bytes per RGBA pixel.
  GRef<GdkPixbuf> pixbuf = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                               image.height, image.width * 4, nullptr, nullptr));
  GPtr<gchar> png;
  gsize size = 0;
  GPtr<GError> error;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), out(png), &size, "png", out(error), nullptr)) {
    return Failure{error ? error->message : "unknown error"};
  }
  // Encoding comes before the file is created, so an encoding failure leaves no file. A failed
  // write unlinks the new file relative to the opened folder.
  auto file = create_icon_file(opened.value().get(), "tray-icon-");
  if (!file.ok()) return Failure{file.error()};
  GRef<GOutputStream> stream =
      GRef<GOutputStream>::adopt(g_unix_output_stream_new(file.value().fd.get(), FALSE));
  if (!g_output_stream_write_all(stream.get(), png.get(), size, nullptr, nullptr, out(error))) {
    unlinkat(opened.value().get(), (file.value().stem + ".png").c_str(), 0);
    return Failure{error ? error->message : "unknown error"};
  }
  return std::move(file.value().stem);
}

// The name was g_strdup'ed for this call and is freed here whatever the outcome. A call cancelled
// by the destructor through cancel_ is not reported.
void on_registered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  const GPtr<gchar> name(static_cast<char*>(data));
  GPtr<GError> error;
  const GPtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    report("the tray refused icon ", name.get(), ": ", error->message);
  }
}

}  // namespace

// made is called with the icon only after construction and start succeed. A missing bus calls it
// with a Failure; an exception ends in the catch without calling it.
void TrayResource::open(std::string id, Made made) {
  open_session_bus([id = std::move(id), made = std::move(made)](GRef<GDBusConnection> bus,
                                                                const std::string& why) {
    if (!bus) return made(Failure{"no session bus for the tray icon: " + why});
    try {
      auto icon = std::make_shared<TrayResource>(std::move(bus), id);
      icon->start();
      made(std::move(icon));
    } catch (...) {
      // The invocation inside `made` answers by itself when dropped.
    }
  });
}

// rid_ stays 0 until adopt, so icons still being set up in make_icon are not found by id.
TrayResource* TrayResource::find(std::string_view webview, std::string_view id) {
  for (TrayResource* icon : live_icons()) {
    if (icon->rid_ != 0 && icon->webview_ == webview && icon->id_ == id) return icon;
  }
  return nullptr;
}

// pixmaps_ starts as an empty array, so IconPixmap can be answered before any set_icon.
TrayResource::TrayResource(GRef<GDBusConnection> bus, std::string id)
    : bus_(std::move(bus)),
      cancel_(GRef<GCancellable>::adopt(g_cancellable_new())),
      id_(std::move(id)),
      bus_name_(next_bus_name()),
      pixmaps_(g_variant_ref_sink(empty_pixmaps())) {
  live_icons().push_back(this);
}

// The object is registered first, so it exists at kItemPath before the name is claimed. A
// registration error throws into open's try; a failure to own the name arrives later through
// on_name_lost.
void TrayResource::start() {
  // There is no set_property handler, so every property is read-only.
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  GPtr<GError> error;
  object_ = g_dbus_connection_register_object(bus_.get(), kItemPath, item_interface(), &vtable,
                                              this, nullptr, out(error));
  if (!object_) {
    std::string why = error ? error->message : "unknown error";
    throw std::runtime_error(why);
  }
  name_owner_ = g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(),
                                             G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                             on_name_lost, this, nullptr);
  watcher_watch_ =
      g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

// Leaving the list first keeps find from returning a dying icon. The menu export goes while the
// connection is still open. Cancelling cancel_ makes a pending registration call finish as
// cancelled, so on_registered stays quiet.
TrayResource::~TrayResource() {
  auto& icons = live_icons();
  icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
  menu_.reset();
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (object_) g_dbus_connection_unregister_object(bus_.get(), object_);
  g_cancellable_cancel(cancel_.get());
  // The bus drops the name, and with it the host's item, as the connection
  // goes.
  g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
  forget_icon_file();
}

// Makes the icon findable by id and lets it send events; before this, clicked and scrolled do
// nothing.
void TrayResource::adopt(std::string webview, ResourceId rid, Emit emit) {
  webview_ = std::move(webview);
  rid_ = rid;
  emit_ = std::move(emit);
}

void TrayResource::set_title(std::string title) {
  title_ = std::move(title);
  changed({"Title"}, "NewTitle");
}

void TrayResource::set_tooltip(std::string tooltip) {
  tooltip_ = std::move(tooltip);
  changed({"ToolTip"}, "NewToolTip");
}

void TrayResource::set_visible(bool visible) {
  visible_ = visible;
  // Hiding keeps the item registered and only reports Passive. NewStatus carries the status string
  // as its argument.
  changed({"Status"}, "NewStatus", g_variant_new("(s)", visible_ ? "Active" : "Passive"));
}

void TrayResource::set_show_menu_on_left_click(bool on_left_click) {
  menu_on_left_click_ = on_left_click;
  // ItemIsMenu has no signal of its own, so only PropertiesChanged goes out.
  changed({"ItemIsMenu"}, nullptr);
}

Outcome<Nothing> TrayResource::set_temp_dir(std::string folder, WorkerPool& pool) {
  // A non-empty folder is opened now so an unusable path is rejected before it is stored. An empty
  // one selects the private runtime folder.
  if (!folder.empty()) {
    auto opened = open_icon_folder(folder, IconFolderKind::kChosen);
    if (!opened.ok()) return Failure{opened.error()};
  }
  temp_dir_ = std::move(folder);
  if (image_) write_icon_file(pool);
  return Nothing{};
}

void TrayResource::set_icon(std::shared_ptr<const ImageResource> image, WorkerPool& pool) {
  image_ = std::move(image);
  // The pixmap changes at once, before any file for it is written.
  pixmaps_.reset(g_variant_ref_sink(image_ ? pixmaps_of(*image_) : empty_pixmaps()));
  if (image_) {
    write_icon_file(pool);
  } else {
    ++icon_serial_;  // a file still being written is not wanted any more
    forget_icon_file();
  }
  changed({"IconPixmap", "IconName", "IconThemePath"}, "NewIcon");
}

void TrayResource::set_menu(std::shared_ptr<MenuItemResource> menu) {
  // The old export is destroyed before a new one is made at the same kMenuPath.
  menu_.reset();
  if (menu) menu_ = std::make_unique<TrayMenuExport>(bus_.get(), kMenuPath, std::move(menu));
  changed({"Menu", "ItemIsMenu"}, "NewMenu");
}

// Hosts cache icons by name: each picture gets a file name of its own, and
// the one before goes once the new one is shown.
void TrayResource::write_icon_file(WorkerPool& pool) {
  // Each write takes a new serial, and only a result whose serial still matches installs its file.
  // If pictures 5 and 6 are both being written and 5 finishes last, 5's file is deleted instead of
  // replacing 6's.
  const std::uint64_t serial = ++icon_serial_;
  const bool chosen = !temp_dir_.empty();
  const std::string folder = chosen ? temp_dir_ : private_icon_folder();
  const IconFolderKind kind = chosen ? IconFolderKind::kChosen : IconFolderKind::kPrivate;
  // The worker holds a weak pointer and its own reference to the image, so the icon may go
  // meanwhile. Only the main-thread callback touches the icon's fields.
  pool.spawn([weak = weak_from_this(), image = image_, folder, kind, serial] {
    auto written = write_png(*image, folder, kind);
    post_to_main([weak, folder, serial, written = std::move(written)] {
      auto icon = weak.lock();
      if (!written.ok()) {
        report("the tray icon file in ", folder, ": ", written.error());
        return;
      }
      // A result for a destroyed icon, or one overtaken by a newer picture or a cleared icon,
      // removes its own file.
      if (!icon || icon->icon_serial_ != serial) return remove_icon_file(folder, written.value());
      // The old file is removed only now that the new one exists, so the old name stays readable
      // until the new one is announced.
      icon->forget_icon_file();
      icon->icon_folder_ = folder;
      icon->icon_stem_ = written.value();
      icon->changed({"IconName", "IconThemePath"}, "NewIcon");
    });
  });
}

void TrayResource::forget_icon_file() {
  remove_icon_file(icon_folder_, icon_stem_);
  icon_folder_.clear();
  icon_stem_.clear();
}

// Returns a new floating variant for every name except IconPixmap, whose stored value gets an
// extra reference. Names not listed, such as the overlay and attention ones, read as empty pixmaps
// or empty strings.
GVariant* TrayResource::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(id_.c_str());
  if (name == "Title") return g_variant_new_string(title_.c_str());
  if (name == "Status") return g_variant_new_string(visible_ ? "Active" : "Passive");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconThemePath") return g_variant_new_string(icon_folder_.c_str());
  if (name == "IconName") return g_variant_new_string(icon_stem_.c_str());
  if (name == "IconPixmap") return g_variant_ref(pixmaps_.get());
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip_.c_str(), "");
  }
  // True only when left clicks should open the menu and a menu is exported.
  if (name == "ItemIsMenu") return g_variant_new_boolean(menu_on_left_click_ && menu_);
  if (name == "Menu") return g_variant_new_object_path(menu_ ? kMenuPath : kNoMenuPath);
  if (name.ends_with("Pixmap")) return empty_pixmaps();
  return g_variant_new_string("");
}

// Hosts follow the item's own New* signals; PropertiesChanged is for those
// that watch properties in general.
void TrayResource::changed(std::initializer_list<const char*> properties, const char* signal,
                           GVariant* signal_args) {
  // A null signal skips the item signal, as for ItemIsMenu, but PropertiesChanged is still sent.
  if (signal) {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal,
                                  signal_args, nullptr);
  }
  GVariantBuilder values;
  g_variant_builder_init(&values, G_VARIANT_TYPE_VARDICT);
  for (const char* name : properties) {
    // Sunk here so that GPtr releases the value after the builder has taken its own reference.
    const GPtr<GVariant> value(g_variant_ref_sink(property(name)));
    g_variant_builder_add(&values, "{sv}", name, value.get());
  }
  g_dbus_connection_emit_signal(
      bus_.get(), nullptr, kItemPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      g_variant_new("(sa{sv}as)", kItemInterface, &values, nullptr), nullptr);
}

void TrayResource::register_with_watcher() {
  // Called from both the name and watcher callbacks. It registers only when both flags hold, and
  // again whenever the watcher reappears.
  if (!name_owned_ || !watcher_present_) return;
  g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_.get(),
                         on_registered, g_strdup(bus_name_.c_str()));
}

void TrayResource::clicked(std::string_view method, int x, int y) {
  if (!emit_) return;
  // ContextMenu, and any other non-Scroll method, maps to tray:context-menu. The payload carries
  // id, rid and the position the host gave.
  const char* event = method == "Activate"            ? "tray:activate"
                      : method == "SecondaryActivate" ? "tray:secondary-activate"
                                                      : "tray:context-menu";
  emit_(event, {{"id", id_}, {"rid", rid_}, {"position", {{"x", x}, {"y", y}}}});
}

void TrayResource::scrolled(int delta, std::string_view orientation) {
  if (!emit_) return;
  // Any orientation other than "horizontal" is reported as vertical.
  emit_("tray:scroll", {{"id", id_},
                        {"rid", rid_},
                        {"delta", delta},
                        {"orientation", orientation == "horizontal" ? "horizontal" : "vertical"}});
}

void TrayResource::on_method(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) noexcept {
  try {
    auto* icon = static_cast<TrayResource*>(self);
    const std::string_view name(method);
    if (name == "Scroll") {
      gint32 delta = 0;
      const char* orientation = "";
      g_variant_get(parameters, "(i&s)", &delta, &orientation);
      // The &s string is borrowed from parameters, which belong to the invocation that answering
      // releases, so it is copied first. The host is answered before the page hears of it.
      const std::string kept(orientation);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return icon->scrolled(delta, kept);
    }
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    icon->clicked(name, x, y);
  } catch (...) {
    // A click the page does not hear about is not worth more.
  }
}

// No error is ever set: property returns a value for every name.
GVariant* TrayResource::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                        const char* name, GError**, gpointer self) noexcept {
  return static_cast<TrayResource*>(self)->property(name);
}

void TrayResource::on_name_acquired(GDBusConnection*, const char*, gpointer self) noexcept {
  auto* icon = static_cast<TrayResource*>(self);
  icon->name_owned_ = true;
  icon->register_with_watcher();
}

void TrayResource::on_name_lost(GDBusConnection*, const char* name, gpointer self) noexcept {
  // Another process holds it (names carry our process id, so it is stale),
  // or the bus went away: the icon is not shown.
  report("the tray icon's bus name ", name, " is lost");
  static_cast<TrayResource*>(self)->name_owned_ = false;
}

void TrayResource::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                       gpointer self) noexcept {
  auto* icon = static_cast<TrayResource*>(self);
  icon->watcher_present_ = true;
  icon->register_with_watcher();
}

void TrayResource::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) noexcept {
  // Only the flag is cleared. The bus name is kept, so register_with_watcher registers again when
  // a watcher appears.
  static_cast<TrayResource*>(self)->watcher_present_ = false;
}

}  // namespace quorvane::host
