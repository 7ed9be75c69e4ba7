/*
 * Serves the dbusmenu interface for one page menu at a path on the icon's connection, answering
 * host calls with variants built from the menu model. Host calls enter through on_method and go to
 * method(). Each reply is built in two steps: dbusmenu_item or dbusmenu_layout makes a plain
 * DbusMenuItem tree with ids taken from ids_, then properties_of and layout_of turn that tree into
 * variants, filtered by the property names the host asked for. Model changes reach changed()
 * through the subscription made in the constructor and leave as LayoutUpdated (with revision_
 * raised) or ItemsPropertiesUpdated signals. Clicks are accepted at once, and the item is
 * activated later with run_soon.
 */
#include "tray/gtk/tray_menu.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtk/gref.hpp"
#include "gtk/main_thread.hpp"
#include "menus/menu_mnemonic.hpp"

namespace quorvane::host {
namespace {

// The interface name used on emitted signals; it must match the name declared in kMenuXml.
constexpr char kInterface[] = "com.canonical.dbusmenu";

// GDBus checks incoming argument types against these signatures before on_method runs, which is
// why method() can unpack parameters with fixed format strings.
constexpr char kMenuXml[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ia{as})"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// The XML is parsed once on first use and kept for the rest of the program as a function-local
// static; it declares a single interface, so index 0 is that interface.
GDBusInterfaceInfo* menu_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
  return node->interfaces[0];
}

// Turns one property value into a floating variant, by the alternative it holds: string, boolean
// or int32; a shortcut becomes aas with one string list per chord, e.g. Ctrl+Shift+S gives
// [["Control","Shift","S"]].
GVariant* value_of(const DbusMenuValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) return g_variant_new_string(text->c_str());
  if (auto* flag = std::get_if<bool>(&value)) return g_variant_new_boolean(*flag);
  if (auto* number = std::get_if<int>(&value)) return g_variant_new_int32(*number);
  GVariantBuilder chords;
  g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
  for (const auto& chord : std::get<DbusMenuShortcut>(value)) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    for (const auto& key : chord) g_variant_builder_add(&keys, "s", key.c_str());
    // Passing a builder pointer for "as" ends the inner builder, so keys needs no separate clear.
    g_variant_builder_add(&chords, "as", &keys);
  }
  return g_variant_builder_end(&chords);
}

// The icon as the PNG bytes "icon-data" carries; null when it cannot be
// encoded. Menu icons are small: encoding one here does not hold the loop.
GVariant* png_of(const ImageResource& image) {
  // Wraps the image's RGBA rows without copying them: 8 bits per channel, with alpha, and a
  // rowstride of width*4 (a 16-pixel-wide icon has 64-byte rows). There is no destroy function, so
  // the pixbuf only borrows image.rgba for the length of this call.
  GRef<GdkPixbuf> pixbuf = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                               image.height, image.width * 4, nullptr, nullptr));
  gchar* data = nullptr;
  gsize size = 0;
  // A size GdkPixbuf rejects or a failed encoding gives null, and properties_of then leaves
  // icon-data out.
  if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", nullptr, nullptr)) {
    return nullptr;
  }
  const GPtr<gchar> png(data);  // the variant copies it
  // Element size 1: the PNG goes out as an ay of exactly size bytes.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png.get(), size, 1);
}

// Keeps the properties the host asked for (all when it named none).
GVariant* properties_of(const DbusMenuItem& item, const std::set<std::string>& wanted) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  // An empty set passes every property: changed() passes an empty set to send everything, and
  // GetProperty passes a set holding one name.
  const auto asked = [&](const std::string& name) {
    return wanted.empty() || wanted.count(name) != 0;
  };
  for (const auto& [name, value] : item.properties) {
    if (!asked(name)) continue;
    // Hosts read a label's underscores as its access-key marker.
    GVariant* written =
        name == "label"
            ? g_variant_new_string(underscore_mnemonic(std::get<std::string>(value)).c_str())
            : value_of(value);
    g_variant_builder_add(&properties, "{sv}", name.c_str(), written);
  }
  // The icon is not stored in item.properties; it is kept as an image and encoded only when
  // icon-data is wanted, so a host asking for other names costs no PNG encoding.
  if (item.icon && asked("icon-data")) {
    if (GVariant* png = png_of(*item.icon)) {
      g_variant_builder_add(&properties, "{sv}", "icon-data", png);
    }
  }
  return g_variant_builder_end(&properties);
}

// Recurses through children that dbusmenu_layout has already cut to the requested depth. Each
// child is boxed as a variant, because the layout type (ia{sv}av) holds its children as av.
GVariant* layout_of(const DbusMenuItem& item, const std::set<std::string>& wanted) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (const auto& child : item.children) {
    g_variant_builder_add(&children, "v", layout_of(child, wanted));
  }
  // &children ends the children builder inside g_variant_new; the floating result is consumed by
  // the caller's g_variant_new.
  return g_variant_new("(i@a{sv}av)", item.id, properties_of(item, wanted), &children);
}

// Each string is borrowed with &s only long enough to copy it into the set; duplicate names
// collapse into one entry.
std::set<std::string> names_in(GVariant* list) {
  std::set<std::string> names;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) names.insert(name);
  return names;
}

// Keeps the host's order, duplicates included.
std::vector<gint32> ids_in(GVariant* list) {
  std::vector<gint32> ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  gint32 id = 0;
  while (g_variant_iter_next(&iter, "i", &id)) ids.push_back(id);
  return ids;
}

// Replies InvalidArgs for an id with no live node; its void return lets callers write return
// refuse_item(...).
void refuse_item(GDBusMethodInvocation* invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no item %d", id);
}

}  // namespace

// The object is registered before the subscription is made, so a failed export throws before any
// change callback holding this exists. this is the user data and has no free function; the
// destructor unregisters the object before this goes away.
TrayMenuExport::TrayMenuExport(GDBusConnection* bus, const char* path,
                               std::shared_ptr<MenuItemResource> menu)
    : bus_(bus), path_(path), ids_(std::move(menu)) {
  // There is no set_property handler: every declared property is read-only.
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  GPtr<GError> error;
  object_ = g_dbus_connection_register_object(bus_, path, menu_interface(), &vtable, this, nullptr,
                                              out(error));
  if (!object_) {
    std::string why = error ? error->message : "unknown error";
    throw std::runtime_error(why);
  }
  // The callback captures this raw; the destructor drops subscription_ first, so no change can
  // arrive for a destroyed export.
  subscription_ = ids_.top()->subscribe([this](const MenuChange& change) { changed(change); });
}

TrayMenuExport::~TrayMenuExport() {
  // The subscription goes first, then the object, so a model change can no longer reach this while
  // it is being torn down.
  subscription_.reset();
  g_dbus_connection_unregister_object(bus_, object_);
}

// What a host shows is refreshed the cheap way when only an item's own
// properties changed, and read again whole when items came or went.
void TrayMenuExport::changed(const MenuChange& change) {
  using What = MenuChange::What;
  const auto what = change.what;
  const bool own = what == What::text || what == What::enabled || what == What::checked ||
                   what == What::accelerator || what == What::icon;
  // Only changes to the item set, and to an item's own shown properties, are forwarded; every
  // other kind of change is dropped here.
  if (what != What::items && !own) return;
  if (what == What::items) {
    // revision_ is raised before the signal, so the next GetLayout reply carries the revision
    // hosts were just told of. The parent sent is the changed node's id, which is 0 for the root.
    ++revision_;
    g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, ids_.id_of(change.node)),
                                  nullptr);
    return;
  }
  // All of this one item's properties go out, through the empty wanted set. dbusmenu_item gives a
  // fresh id to a node that has not been seen before.
  const DbusMenuItem item = dbusmenu_item(change.node, ids_);
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  g_variant_builder_add(&updated, "(i@a{sv})", item.id, properties_of(item, {}));
  GVariantBuilder removed;
  g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ia{as})"));
  // An accelerator or an icon taken away is a property the host drops.
  const char* gone = what == What::accelerator && !item.properties.count("shortcut") ? "shortcut"
                     : what == What::icon && !item.icon                              ? "icon-data"
                                                                                     : nullptr;
  if (gone) {
    const char* names[] = {gone, nullptr};
    // ^as expects a null-terminated C string array, hence the trailing nullptr.
    g_variant_builder_add(&removed, "(i^as)", item.id, names);
  }
  g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})a(ia{as}))", &updated, &removed), nullptr);
}

// Returns false only for an id with no live node, which callers report as an error; any other
// event on a live item is accepted. Activation is deferred and holds only weak pointers, so a menu
// or item freed before it runs is skipped; activate is called on the root with the target's id.
bool TrayMenuExport::clicked(int id, const char* event) {
  auto node = ids_.node(id);
  if (!node) return false;
  // Hosts also send "hovered", "opened" and "closed"; only a click acts.
  if (std::string_view(event) == "clicked") {
    run_soon([top = std::weak_ptr<MenuItemResource>(ids_.top()),
              item = std::weak_ptr<MenuItemResource>(node)] {
      auto menu = top.lock();
      auto target = item.lock();
      if (menu && target) menu->activate(target->id());
    });
  }
  return true;
}

// Every branch replies exactly once and then returns; a name no branch handles falls through to
// UnknownMethod.
void TrayMenuExport::method(const char* name, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
  const std::string_view method(name);
  if (method == "GetLayout") {
    // A negative depth asks for the whole subtree and 0 for the item alone; e.g. depth 1 gives the
    // parent and its direct children.
    gint32 parent = 0, depth = -1;
    GVariant* asked = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &asked);
    // @as hands over a new reference, which GPtr releases.
    const GPtr<GVariant> wanted(asked);
    const auto names = names_in(wanted.get());
    auto node = ids_.node(parent);
    if (!node) return refuse_item(invocation, parent);
    const DbusMenuItem layout = dbusmenu_layout(*node, ids_, depth);
    return g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout_of(layout, names)));
  }
  if (method == "GetGroupProperties") {
    GVariant* asked_ids = nullptr;
    GVariant* asked = nullptr;
    g_variant_get(parameters, "(@ai@as)", &asked_ids, &asked);
    const GPtr<GVariant> ids(asked_ids);
    const GPtr<GVariant> wanted(asked);
    const auto names = names_in(wanted.get());
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    for (const gint32 id : ids_in(ids.get())) {
      // Ids with no live node are skipped rather than refused, so one stale id does not fail the
      // whole batch.
      if (auto node = ids_.node(id)) {
        g_variant_builder_add(&found, "(i@a{sv})", id,
                              properties_of(dbusmenu_item(*node, ids_), names));
      }
    }
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
  }
  if (method == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    auto node = ids_.node(id);
    // Only the one asked-for property is built, and the dictionary is sunk so that GPtr owns it.
    // An unknown id and a property the item lacks, such as label on a separator, both end in the
    // error below.
    const DbusMenuItem item = node ? dbusmenu_item(*node, ids_) : DbusMenuItem{};
    GVariant* made = node ? properties_of(item, {property}) : nullptr;
    const GPtr<GVariant> all(made ? g_variant_ref_sink(made) : nullptr);
    const GPtr<GVariant> value(all ? g_variant_lookup_value(all.get(), property, nullptr)
                                   : nullptr);
    if (!value) {
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_INVALID_ARGS,
                                                   "no property %s of item %d", property, id);
    }
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  }
  if (method == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    // The event data and the timestamp are skipped by passing nullptr.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!clicked(id, event)) return refuse_item(invocation, id);
    return g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  if (method == "EventGroup") {
    GVariantIter* events = nullptr;
    // The GVariantIter* made for a(isvu) must be released with g_variant_iter_free, which happens
    // after the loop.
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      // Unknown ids are collected into idErrors instead of failing the call.
      if (!clicked(id, event)) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  }
  if (method == "AboutToShow") {
    // The layout a host reads is always the menu as it is now.
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  }
  if (method == "AboutToShowGroup") {
    GVariant* asked_ids = nullptr;
    g_variant_get(parameters, "(@ai)", &asked_ids);
    const GPtr<GVariant> ids(asked_ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (const gint32 id : ids_in(ids.get())) {
      // updatesNeeded is always empty, as in AboutToShow; only ids with no live node are reported
      // in idErrors.
      if (!ids_.node(id)) g_variant_builder_add(&errors, "i", id);
    }
    return g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
  }
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "no method %s", name);
}

// The callback is noexcept and is called from GDBus's C code, so any exception from method() is
// turned into a Failed reply here instead of escaping and ending the program.
void TrayMenuExport::on_method(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) noexcept {
  try {
    static_cast<TrayMenuExport*>(self)->method(method, parameters, invocation);
  } catch (...) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                          "the menu could not be read");
  }
}

// The values are constants, so self goes unused: protocol version 3, left-to-right text and normal
// status. The one other declared property, IconThemePath, gets an empty string list.
GVariant* TrayMenuExport::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                          const char* name, GError**, gpointer) noexcept {
  const std::string_view property(name);
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace quorvane::host
