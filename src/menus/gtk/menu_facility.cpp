// The menu operations ("plugin:menu|…"): menus and their items as resources
// of the page that makes them (menu_model.hpp), shown by window_menus.hpp.
// A click or an accelerator on an item reaches the page that made it as the
// event "quorvane://menu" with {rid, id, checked}; predefined items act
// themselves instead.

#include "bridge/arguments.hpp"
#include "bridge/gtk/facilities.hpp"
#include "bridge/gtk/facility.hpp"
#include "images/image_resource.hpp"
#include "menus/gtk/window_menus.hpp"
#include "menus/menu_args.hpp"
#include "menus/menu_model.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;
using Node = std::shared_ptr<MenuItemResource>;

// The event name every item made by a page reports to; see sink_for.
constexpr const char* kMenuEvent = "quorvane://menu";

// The About dialog over `gtk`; the one already open there comes forward
// instead, as in native programs, rather than a second one on top of it.
void show_about(HostRuntime& runtime, GtkWindow* gtk) {
  // Searches the open top-level windows for an About dialog already attached to this window.
  const GPtr<GList> toplevels(gtk_window_list_toplevels());
  for (GList* each = toplevels.get(); each; each = each->next) {
    GtkWindow* open = GTK_WINDOW(each->data);
    if (GTK_IS_ABOUT_DIALOG(open) && gtk_window_get_transient_for(open) == gtk) {
      return gtk_window_present(open);
    }
  }
  GtkWidget* about = gtk_about_dialog_new();
  const auto& identity = runtime.context.identity;
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), identity.product_name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), identity.version.c_str());
  // The program's icon is the window's own pixels (no icon theme holds it
  // when it runs uninstalled); without it the dialog shows a broken image.
  if (GdkPixbuf* icon = gtk_window_get_icon(gtk)) {
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), icon);
    gtk_window_set_icon(GTK_WINDOW(about), icon);
  }
  // Transient and modal over the window, so it stays above it and blocks input to it until closed;
  // this transient link is what the search above looks for.
  gtk_window_set_transient_for(GTK_WINDOW(about), gtk);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  // Any response, the close button included, destroys the dialog, so the next About makes a new
  // one.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

void act_predefined(HostRuntime& runtime, HostWindow& window, PredefinedAction action) {
  WebKitWebView* view = window.view();
  GtkWindow* gtk = window.window();
  // A window whose GTK window or web view is gone has nothing to act on.
  if (!view || !gtk) return;
  auto edit = [view](const char* command) {
    webkit_web_view_execute_editing_command(view, command);
  };
  // The state is read once, before the switch. Without a GdkWindow (not yet realized) the state is
  // empty, so maximize and fullscreen then always switch on.
  const GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk));
  const GdkWindowState state =
      gdk ? gdk_window_get_state(const_cast<GdkWindow*>(gdk)) : GdkWindowState{};
  switch (action) {
    case PredefinedAction::cut:
      return edit(WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedAction::copy:
      return edit(WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedAction::paste:
      return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedAction::select_all:
      return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedAction::undo:
      return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedAction::redo:
      return edit(WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedAction::close_window:
      // As the close button does: the page gets its beforeunload chance.
      return gtk_window_close(gtk);
    case PredefinedAction::quit:
      // The program ends when its last window closes; each page still gets
      // its chance to keep unsaved work.
      for (auto& each : runtime.windows) {
        // Entries whose GTK window is already gone are skipped.
        if (each->window()) gtk_window_close(each->window());
      }
      return;
    case PredefinedAction::minimize:
      return gtk_window_iconify(gtk);
    case PredefinedAction::maximize:
      // Toggles: a maximized window is restored and any other is maximized; fullscreen below works
      // the same way.
      if (state & GDK_WINDOW_STATE_MAXIMIZED) return gtk_window_unmaximize(gtk);
      return gtk_window_maximize(gtk);
    case PredefinedAction::fullscreen:
      if (state & GDK_WINDOW_STATE_FULLSCREEN) return gtk_window_unfullscreen(gtk);
      return gtk_window_fullscreen(gtk);
    case PredefinedAction::about:
      return show_about(runtime, gtk);
    // Plain items and separators have no action of their own.
    case PredefinedAction::none:
    case PredefinedAction::separator:
      return;
  }
}

// What an activation of a node made by `label`'s page does. The window is
// looked up each time: the node may outlive it.
MenuItemResource::ActivationSink sink_for(HostRuntime& runtime, std::string label) {
  // The runtime is captured by reference and the label by value, so the runtime has to outlive
  // every node holding this sink.
  return [&runtime, label = std::move(label)](MenuItemResource& item) {
    HostWindow* window = find_window(runtime, label);
    if (!window) return;
    // Predefined items act and send no event to the page.
    if (item.predefined() != PredefinedAction::none) {
      return act_predefined(runtime, *window, item.predefined());
    }
    // E.g. a check item with resource id 7 and id "wrap" sends {rid: 7, id: "wrap", checked: <its
    // current state>}; other kinds omit "checked".
    json payload = {{"rid", item.resource_id()}, {"id", item.id()}};
    if (item.menu_kind() == MenuKind::check) payload["checked"] = item.checked();
    deliver_event(*window, kMenuEvent, payload);
  };
}

json describe(const MenuItemResource& node) {
  // The description a page gets back: rid, id and kind always; text and enabled except for menus
  // and separators; checked only for check items; the accelerator's text when one is set; the
  // predefined action's name when there is one.
  json d = {
      {"rid", node.resource_id()}, {"id", node.id()}, {"kind", menu_kind_name(node.menu_kind())}};
  if (node.menu_kind() != MenuKind::menu && !node.is_separator()) {
    d["text"] = node.text();
    d["enabled"] = node.enabled();
  }
  if (node.menu_kind() == MenuKind::check) d["checked"] = node.checked();
  if (node.accelerator()) d["accelerator"] = node.accelerator_text();
  if (node.predefined() != PredefinedAction::none) {
    d["item"] = predefined_action_name(node.predefined());
  }
  return d;
}

Outcome<Node> item_of(FacilityCall& c, const json& rid) {
  // Resolves a resource id the page sent to a node, through menu_item_of and the calling window's
  // label.
  return menu_item_of(c.runtime.resources, c.window.label(), rid);
}

Outcome<Nothing> register_all(FacilityCall& c, const std::vector<Node>& nodes) {
  auto& table = c.runtime.resources;
  // Every node is added under the calling window's owner.
  const auto owner = table.owner(c.window.label());
  for (const auto& node : nodes) {
    // The table assigns the id, which is stored on the node before the sink is set; describe later
    // reports it. A failure stops the loop, and nodes added before it stay in the table.
    auto id = table.add(owner, node);
    if (!id.ok()) return Failure{id.error()};
    node->set_resource_id(id.value());
    node->set_activation_sink(sink_for(c.runtime, c.window.label()));
  }
  return Nothing{};
}

// The node `rid` names, of the kind the operation wants.
template <class T = MenuItemResource>
Outcome<std::shared_ptr<T>> target(FacilityCall& c, std::string_view wanted = "menu item") {
  // rid must be an integer from 1 to kMaxResourceId; the lookup goes by the calling window's
  // label, with `wanted` passed on as the kind asked for.
  auto rid = take_integer_arg(c.invocation, "rid", 1, kMaxResourceId);
  if (!rid.ok()) return Failure{rid.error()};
  return c.runtime.resources.get<T>(c.window.label(), rid.value(), wanted);
}

// Operations on one node: `fn(call, node)` answers.
template <class Fn>
FacilityOperation on_node(Fn fn) {
  // The node is looked up as a plain MenuItemResource, so these operations take any item kind; fn
  // runs only once the rid resolves, and it answers the call itself.
  return [fn](FacilityCall& c) {
    auto node = target(c);
    if (!node.ok()) return c.invocation.reject(node.error());
    fn(c, *node.value());
  };
}

void answer(FacilityCall& c, const Outcome<Nothing>& done) {
  // Rejects with the failure's text, otherwise resolves with null.
  if (!done.ok()) return c.invocation.reject(done.error());
  c.invocation.resolve_null();
}

// The argument `key` as a list of items (one resource id, or several).
Outcome<std::vector<Node>> items_arg(FacilityCall& c, const char* key) {
  const json& args = c.invocation.args();
  const auto found = args.find(key);
  // Missing and null are refused alike.
  if (found == args.end() || found->is_null()) {
    return Failure{"command plugin:menu needs \"" + std::string(key) + "\": the items to add"};
  }
  std::vector<Node> items;
  // A single value is treated as a one-entry list: "items": 5 reads like "items": [5]. Every entry
  // must resolve, or the first failure rejects the call before anything is inserted.
  const json list = found->is_array() ? *found : json::array({*found});
  for (const auto& entry : list) {
    auto item = item_of(c, entry);
    if (!item.ok()) return Failure{item.error()};
    items.push_back(item.value());
  }
  return items;
}

// append, prepend and insert: `position` of the first, the rest after it.
FacilityOperation adding(bool at_start, bool at_position) {
  return [=](FacilityCall& c) {
    auto holder = target(c, "menu");
    if (!holder.ok()) return c.invocation.reject(holder.error());
    auto items = items_arg(c, "items");
    if (!items.ok()) return c.invocation.reject(items.error());
    // prepend starts at 0, append at the holder's current item count, and insert at the page's
    // "position", from 0 to 2^30.
    size_t position = at_start ? 0 : holder.value()->items().size();
    if (at_position) {
      auto asked = take_integer_arg(c.invocation, "position", 0, 1 << 30);
      if (!asked.ok()) return c.invocation.reject(asked.error());
      position = static_cast<size_t>(asked.value());
    }
    // Items go in at consecutive positions, so their order is kept: inserting [a, b] at 2 puts a
    // at 2 and b at 3. A failing insert rejects the call; this loop does not undo the items
    // already inserted.
    for (const auto& item : items.value()) {
      auto added = holder.value()->insert(item, position++);
      if (!added.ok()) return c.invocation.reject(added.error());
    }
    c.invocation.resolve_null();
  };
}

// The window and app menus must be top-level menus; null or no rid
// removes.
template <class Fn>
FacilityOperation installing(Fn install) {
  return [install](FacilityCall& c) {
    const json& args = c.invocation.args();
    // An absent or null rid installs nothing, removing the current menu.
    if (!args.contains("rid") || args["rid"].is_null()) {
      install(c, nullptr);
      return c.invocation.resolve_null();
    }
    // Only a MenuResource, a top-level menu, is accepted here.
    auto menu = target<MenuResource>(c, "menu");
    if (!menu.ok()) return c.invocation.reject(menu.error());
    install(c, menu.value());
    c.invocation.resolve_null();
  };
}

}  // namespace

const FacilityOperations& menu_operations() {
  // Built on the first call and shared by every later one; each entry maps an operation name after
  // "plugin:menu|" to its handler.
  static const FacilityOperations table{
      {"new",
       [](FacilityCall& c) {
         // read_menu_new collects every node it makes, the menu and any items built with it, in
         // making.made.
         MenuMaking making{c.runtime.resources, c.window.label(), {}};
         auto node = read_menu_new(making, c.invocation.args());
         if (!node.ok()) return c.invocation.reject(node.error());
         // Registered before describing, so the description carries the new resource id.
         if (auto registered = register_all(c, making.made); !registered.ok()) {
           return c.invocation.reject(registered.error());
         }
         c.invocation.resolve(describe(*node.value()));
       }},
      {"create_default",
       [](FacilityCall& c) {
         std::vector<Node> made;
         // default_menu reports each node it builds through the callback, so all of them are
         // registered, not only the top menu.
         auto menu = default_menu(c.runtime.context.identity.product_name,
                                  [&](const Node& node) { made.push_back(node); });
         if (auto registered = register_all(c, made); !registered.ok()) {
           return c.invocation.reject(registered.error());
         }
         c.invocation.resolve(describe(*menu));
       }},
      {"append", adding(false, false)},
      {"prepend", adding(true, false)},
      {"insert", adding(false, true)},
      {"remove",
       [](FacilityCall& c) {
         auto holder = target(c, "menu");
         if (!holder.ok()) return c.invocation.reject(holder.error());
         // A missing "item" is passed on as null for item_of to judge.
         auto item = item_of(c, c.invocation.args().value("item", json(nullptr)));
         if (!item.ok()) return c.invocation.reject(item.error());
         answer(c, holder.value()->remove(*item.value()));
       }},
      {"remove_at",
       [](FacilityCall& c) {
         auto holder = target(c, "menu");
         if (!holder.ok()) return c.invocation.reject(holder.error());
         // position from 0 to 2^30; the answer describes the node that was removed.
         auto position = take_integer_arg(c.invocation, "position", 0, 1 << 30);
         if (!position.ok()) return c.invocation.reject(position.error());
         auto removed = holder.value()->remove_at(static_cast<size_t>(position.value()));
         if (!removed.ok()) return c.invocation.reject(removed.error());
         c.invocation.resolve(describe(*removed.value()));
       }},
      {"items", on_node([](FacilityCall& c, MenuItemResource& node) {
         json list = json::array();
         for (const auto& item : node.items()) list.push_back(describe(*item));
         c.invocation.resolve(list);
       })},
      {"get", on_node([](FacilityCall& c, MenuItemResource& node) {
         auto id = take_string_arg(c.invocation, "id");
         if (!id.ok()) return c.invocation.reject(id.error());
         // No node with that id resolves with null rather than rejecting.
         auto found = node.find(id.value());
         c.invocation.resolve(found ? describe(*found) : json(nullptr));
       })},
      {"popup",
       [](FacilityCall& c) {
         auto menu = target(c, "menu");
         if (!menu.ok()) return c.invocation.reject(menu.error());
         // Any node that does not hold items is refused.
         if (!menu.value()->holds_items()) {
           return c.invocation.reject("only a menu or a submenu pops up");
         }
         std::optional<MenuPoint> at;
         const json& args = c.invocation.args();
         if (auto it = args.find("at"); it != args.end() && !it->is_null()) {
           // "at" must be an object with numeric x and y; get<int> converts a fractional number to
           // int, so 10.7 becomes 10.
           if (!it->is_object() || !(*it)["x"].is_number() || !(*it)["y"].is_number()) {
             return c.invocation.reject("\"at\" must be {x, y} in the window's logical pixels");
           }
           at = MenuPoint{(*it)["x"].get<int>(), (*it)["y"].get<int>()};
         }
         // A false return is reported to the page as the window not being shown.
         if (!popup_menu(c.window, menu.value(), at)) {
           return c.invocation.reject("the window is not shown");
         }
         c.invocation.resolve_null();
       }},
      {"text",
       on_node([](FacilityCall& c, MenuItemResource& n) { c.invocation.resolve(n.text()); })},
      {"set_text", on_node([](FacilityCall& c, MenuItemResource& n) {
         auto text = take_string_arg(c.invocation, "text");
         if (!text.ok()) return c.invocation.reject(text.error());
         answer(c, n.set_text(std::move(text.value())));
       })},
      {"is_enabled",
       on_node([](FacilityCall& c, MenuItemResource& n) { c.invocation.resolve(n.enabled()); })},
      {"set_enabled", on_node([](FacilityCall& c, MenuItemResource& n) {
         const json& value = c.invocation.args().value("enabled", json(nullptr));
         // Only a JSON boolean passes; 1, "true" or a missing value is refused.
         if (!value.is_boolean()) return c.invocation.reject("\"enabled\" must be true or false");
         answer(c, n.set_enabled(value.get<bool>()));
       })},
      {"is_checked", on_node([](FacilityCall& c, MenuItemResource& n) {
         if (n.menu_kind() != MenuKind::check) {
           return c.invocation.reject("menu item \"" + n.id() + "\" is not a check item");
         }
         c.invocation.resolve(n.checked());
       })},
      {"set_checked", on_node([](FacilityCall& c, MenuItemResource& n) {
         const json& value = c.invocation.args().value("checked", json(nullptr));
         if (!value.is_boolean()) return c.invocation.reject("\"checked\" must be true or false");
         answer(c, n.set_checked(value.get<bool>()));
       })},
      {"set_icon", on_node([](FacilityCall& c, MenuItemResource& n) {
         const json& icon = c.invocation.args().value("icon", json(nullptr));
         // null clears the icon.
         if (icon.is_null()) return answer(c, n.set_icon(nullptr));
         // A non-integer or an integer below 1 is refused before the lookup; the image is then
         // looked up under the calling window's label.
         if (!icon.is_number_integer() || icon.get<long long>() < 1) {
           return c.invocation.reject("\"icon\" must be the resource id of an image, or null");
         }
         auto image = c.runtime.resources.get<ImageResource>(c.window.label(),
                                                             icon.get<ResourceId>(), "image");
         if (!image.ok()) return c.invocation.reject(image.error());
         answer(c, n.set_icon(image.value()));
       })},
      {"set_accelerator", on_node([](FacilityCall& c, MenuItemResource& n) {
         const json& value = c.invocation.args().value("accelerator", json(nullptr));
         // null is passed on as an empty string.
         if (!value.is_null() && !value.is_string()) {
           return c.invocation.reject("\"accelerator\" must be a string, or null");
         }
         answer(c, n.set_accelerator(value.is_null() ? "" : value.get<std::string>()));
       })},
      {"set_as_window_menu",
       installing([](FacilityCall& c, const std::shared_ptr<MenuResource>& menu) {
         // The menu goes to this window only; set_as_app_menu below hands it to the runtime
         // instead.
         set_window_menu(c.window, menu);
       })},
      {"set_as_app_menu",
       installing([](FacilityCall& c, const std::shared_ptr<MenuResource>& menu) {
         set_app_menu(c.runtime, menu);
       })},
      // Another platform's menu bar has these; here they change nothing.
      {"set_as_help_menu", [](FacilityCall& c) { c.invocation.resolve_null(); }},
      {"set_as_windows_menu", [](FacilityCall& c) { c.invocation.resolve_null(); }},
  };
  return table;
}

}  // namespace quorvane::host
