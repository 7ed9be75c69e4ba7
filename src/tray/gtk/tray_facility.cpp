// Tray icons for the host's own pages: plugin:tray|<operation>. An icon is a
// resource of the page that made it (its "rid"); the page may also name it
// ("id") and find it again by that name. Clicks on it come back to the page
// as the events tray:activate, tray:secondary-activate, tray:context-menu
// and tray:scroll.

#include <optional>

#include "bridge/argument_errors.hpp"
#include "bridge/arguments.hpp"
#include "bridge/gtk/facilities.hpp"
#include "bridge/gtk/facility.hpp"
#include "images/image_resource.hpp"
#include "menus/menu_model.hpp"
#include "tray/gtk/tray_icon.hpp"

namespace quorvane::host {
namespace {

using nlohmann::json;

// Absent and null count the same, so a page may send either to mean "not given".
bool given(Invocation& inv, std::string_view key) {
  const auto found = inv.args().find(key);
  return found != inv.args().end() && !found->is_null();
}

// A string the page may leave out (or null).
Outcome<std::optional<std::string>> optional_string(Invocation& inv, std::string_view key) {
  if (!given(inv, key)) return std::optional<std::string>();
  auto text = take_string_arg(inv, key);
  if (!text.ok()) return Failure{text.error()};
  return std::optional<std::string>(std::move(text).value());
}

// With a fallback, a missing or null key yields the fallback; with std::nullopt the key is
// required. A non-boolean value, such as the string "true", is rejected rather than coerced.
Outcome<bool> boolean(Invocation& inv, std::string_view key, std::optional<bool> fallback) {
  const auto found = inv.args().find(key);
  if (found == inv.args().end() || found->is_null()) {
    if (fallback) return *fallback;
    return Failure{missing_key_error(key, inv.name())};
  }
  if (!found->is_boolean()) {
    return Failure{argument_error(key, inv.name(), invalid_type(*found, "a boolean"))};
  }
  return found->get<bool>();
}

// The image resource under `key`, or null when the page gives none.
Outcome<std::shared_ptr<const ImageResource>> optional_image(FacilityCall& c,
                                                             std::string_view key) {
  // Ids outside 1..kMaxResourceId fail before the lookup. The lookup is made among the resources
  // under this window's label.
  if (!given(c.invocation, key)) return std::shared_ptr<const ImageResource>();
  auto id = take_integer_arg(c.invocation, key, 1, kMaxResourceId);
  if (!id.ok()) return Failure{id.error()};
  auto image = c.runtime.resources.get<ImageResource>(c.window.label(), id.value(), "image");
  if (!image.ok()) return Failure{image.error()};
  return std::shared_ptr<const ImageResource>(std::move(image).value());
}

// The menu resource under `key`, or null when the page gives none.
Outcome<std::shared_ptr<MenuItemResource>> optional_menu(FacilityCall& c, std::string_view key) {
  if (!given(c.invocation, key)) return std::shared_ptr<MenuItemResource>();
  auto id = take_integer_arg(c.invocation, key, 1, kMaxResourceId);
  if (!id.ok()) return Failure{id.error()};
  auto menu = c.runtime.resources.get<MenuResource>(c.window.label(), id.value(), "menu");
  if (!menu.ok()) return Failure{menu.error()};
  // The menu is handed on as a MenuItemResource pointer, the type TrayResource::set_menu takes.
  return std::shared_ptr<MenuItemResource>(std::move(menu).value());
}

Outcome<std::shared_ptr<TrayResource>> tray_icon(FacilityCall& c) {
  auto id = take_integer_arg(c.invocation, "rid", 1, kMaxResourceId);
  if (!id.ok()) return Failure{id.error()};
  return c.runtime.resources.get<TrayResource>(c.window.label(), id.value(), "tray icon");
}

// An operation on one icon: `fn(call, icon)` answers, or returns why not.
template <class Fn>
FacilityOperation on_icon(Fn fn) {
  // Resolves "rid" to a TrayResource first. A failed lookup or a failure returned by fn rejects
  // the invocation; success resolves with null, so fn never answers the call itself.
  return [fn](FacilityCall& c) {
    auto icon = tray_icon(c);
    if (!icon.ok()) return c.invocation.reject(icon.error());
    Outcome<Nothing> done = fn(c, *icon.value());
    if (!done.ok()) return c.invocation.reject(done.error());
    c.invocation.resolve_null();
  };
}

// Events go to the page that made the icon, in the same form as the event
// facility's own (event.listen hears them).
TrayResource::Emit emit_to(HostRuntime& runtime, std::string webview) {
  // The window is found by label for each event rather than kept, so events for a window that is
  // gone are dropped. runtime is held by reference.
  return [&runtime, webview = std::move(webview)](const std::string& event, const json& payload) {
    HostWindow* window = find_window(runtime, webview);
    if (!window) return;
    deliver_event(*window, event, payload);
  };
}

// What new (and the setters) take, checked before the bus is asked.
struct IconOptions {
  std::string id;
  std::shared_ptr<const ImageResource> icon;
  std::shared_ptr<MenuItemResource> menu;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  std::optional<std::string> temp_dir;
  bool menu_on_left_click = true;
};

// Validates every argument before any bus work, so a bad call is rejected without making an icon.
// Without an "id", a name comes from a process-wide counter: the first two unnamed icons get
// tray-icon-1 and tray-icon-2.
Outcome<IconOptions> icon_options(FacilityCall& c) {
  IconOptions options;
  auto id = optional_string(c.invocation, "id");
  if (!id.ok()) return Failure{id.error()};
  static std::uint64_t made_up = 0;
  options.id = id.value().value_or("tray-icon-" + std::to_string(++made_up));
  // An early duplicate check. make_icon checks again in its callback, because the icon is adopted
  // only later.
  if (TrayResource::find(c.window.label(), options.id)) {
    return Failure{"a tray icon with id \"" + options.id + "\" exists already"};
  }
  auto icon = optional_image(c, "icon");
  if (!icon.ok()) return Failure{icon.error()};
  options.icon = std::move(icon).value();
  auto menu = optional_menu(c, "menu");
  if (!menu.ok()) return Failure{menu.error()};
  options.menu = std::move(menu).value();
  for (auto [key, field] :
       {std::pair{"title", &options.title}, std::pair{"tooltip", &options.tooltip},
        std::pair{"tempDirPath", &options.temp_dir}}) {
    auto text = optional_string(c.invocation, key);
    if (!text.ok()) return Failure{text.error()};
    *field = std::move(text).value();
  }
  // Defaults to true when absent or null.
  auto on_left = boolean(c.invocation, "showMenuOnLeftClick", true);
  if (!on_left.ok()) return Failure{on_left.error()};
  options.menu_on_left_click = on_left.value();
  // Another platform's flag; accepted, and means nothing here.
  if (auto flag = boolean(c.invocation, "iconAsTemplate", false); !flag.ok()) {
    return Failure{flag.error()};
  }
  return options;
}

// Exporting the menu can throw. The exception becomes a Failure, so callers reject the invocation
// instead of unwinding.
Outcome<Nothing> set_menu(TrayResource& icon, std::shared_ptr<MenuItemResource> menu) {
  try {
    icon.set_menu(std::move(menu));
  } catch (const std::exception& e) {
    return Failure{std::string("the tray menu could not be exported: ") + e.what()};
  }
  return Nothing{};
}

void make_icon(FacilityCall& c) {
  auto options = icon_options(c);
  if (!options.ok()) return c.invocation.reject(options.error());
  // The invocation moves into a shared_ptr because the bus callback answers it after this call
  // returns.
  auto pending = std::make_shared<Invocation>(std::move(c.invocation));
  HostRuntime& runtime = c.runtime;
  // The owner and id are captured by value, so the callback does not use c once make_icon has
  // returned.
  const auto owner = runtime.resources.owner(c.window.label());
  const std::string id = options.value().id;
  TrayResource::open(id, [&runtime, owner, pending, options = std::move(options).value()](
                             Outcome<std::shared_ptr<TrayResource>> made) {
    if (!made.ok()) return pending->reject(made.error());
    auto icon = std::move(made).value();
    // Another new with the same id may have finished first.
    if (TrayResource::find(owner.webview, options.id)) {
      return pending->reject("a tray icon with id \"" + options.id + "\" exists already");
    }
    // The temp dir is set before the icon, so the first PNG is written into the chosen folder. A
    // failure here or in set_menu rejects the call, and the unadopted icon is dropped with the
    // lambda's shared_ptr.
    if (options.temp_dir) {
      auto kept = icon->set_temp_dir(*options.temp_dir, runtime.pool);
      if (!kept.ok()) return pending->reject(kept.error());
    }
    if (options.title) icon->set_title(*options.title);
    if (options.tooltip) icon->set_tooltip(*options.tooltip);
    icon->set_show_menu_on_left_click(options.menu_on_left_click);
    if (options.icon) icon->set_icon(options.icon, runtime.pool);
    if (options.menu) {
      auto shown = set_menu(*icon, options.menu);
      if (!shown.ok()) return pending->reject(shown.error());
    }
    // Only after add succeeds does adopt give the icon its rid. Until then rid_ is 0 and find
    // skips the icon, which is why the duplicate check above does not see this one.
    auto rid = runtime.resources.add(owner, icon);
    if (!rid.ok()) return pending->reject(rid.error());
    icon->adopt(owner.webview, rid.value(), emit_to(runtime, owner.webview));
    pending->resolve({{"rid", rid.value()}, {"id", options.id}});
  });
}

// Shared by set_title and set_tooltip through a member pointer. Absent or null text stores an
// empty string.
Outcome<Nothing> set_text(FacilityCall& c, std::string_view key,
                          void (TrayResource::*setter)(std::string), TrayResource& icon) {
  auto text = optional_string(c.invocation, key);
  if (!text.ok()) return Failure{text.error()};
  (icon.*setter)(text.value().value_or(""));
  return Nothing{};
}

// An absent or null "icon" passes a null image, which clears the pixmap and removes the icon file.
Outcome<Nothing> set_icon(FacilityCall& c, TrayResource& icon) {
  auto image = optional_image(c, "icon");
  if (!image.ok()) return Failure{image.error()};
  icon.set_icon(std::move(image).value(), c.runtime.pool);
  return Nothing{};
}

}  // namespace

const FacilityOperations& tray_operations() {
  // Built once, on first use. Handlers for a single icon go through on_icon, which supplies the
  // rid lookup and the answer.
  static const FacilityOperations table{
      {"new", make_icon},
      {"get_by_id",
       [](FacilityCall& c) {
         auto id = take_string_arg(c.invocation, "id");
         if (!id.ok()) return c.invocation.reject(id.error());
         // Resolves with the rid of an adopted icon of this window with that id, or null when
         // there is none.
         TrayResource* icon = TrayResource::find(c.window.label(), id.value());
         c.invocation.resolve(icon ? json(icon->rid()) : json(nullptr));
       }},
      {"remove_by_id",
       [](FacilityCall& c) {
         auto id = take_string_arg(c.invocation, "id");
         if (!id.ok()) return c.invocation.reject(id.error());
         TrayResource* icon = TrayResource::find(c.window.label(), id.value());
         // An unknown id answers false rather than an error. Removal goes through the resource
         // table under the icon's rid.
         if (!icon) return c.invocation.resolve(false);
         auto closed = c.runtime.resources.close(c.window.label(), icon->rid());
         if (!closed.ok()) return c.invocation.reject(closed.error());
         c.invocation.resolve(true);
       }},
      {"set_icon", on_icon(set_icon)},
      {"set_icon_with_as_template",
       on_icon([](FacilityCall& c, TrayResource& icon) -> Outcome<Nothing> {
         // The flag is only type-checked; the call then behaves as set_icon.
         if (auto flag = boolean(c.invocation, "asTemplate", false); !flag.ok()) {
           return Failure{flag.error()};
         }
         return set_icon(c, icon);
       })},
      // Template icons (drawn in the menu bar's own colour) exist on another
      // platform only: the flag is checked and kept nowhere.
      {"set_icon_as_template", on_icon([](FacilityCall& c, TrayResource&) -> Outcome<Nothing> {
         // Unlike set_icon_with_as_template, the flag is required here.
         auto flag = boolean(c.invocation, "asTemplate", std::nullopt);
         if (!flag.ok()) return Failure{flag.error()};
         return Nothing{};
       })},
      {"set_menu", on_icon([](FacilityCall& c, TrayResource& icon) -> Outcome<Nothing> {
         auto menu = optional_menu(c, "menu");
         if (!menu.ok()) return Failure{menu.error()};
         return set_menu(icon, std::move(menu).value());
       })},
      {"set_title", on_icon([](FacilityCall& c, TrayResource& icon) {
         return set_text(c, "title", &TrayResource::set_title, icon);
       })},
      {"set_tooltip", on_icon([](FacilityCall& c, TrayResource& icon) {
         return set_text(c, "tooltip", &TrayResource::set_tooltip, icon);
       })},
      {"set_visible", on_icon([](FacilityCall& c, TrayResource& icon) -> Outcome<Nothing> {
         // Required: a missing or null "visible" rejects the call.
         auto visible = boolean(c.invocation, "visible", std::nullopt);
         if (!visible.ok()) return Failure{visible.error()};
         icon.set_visible(visible.value());
         return Nothing{};
       })},
      {"set_show_menu_on_left_click",
       on_icon([](FacilityCall& c, TrayResource& icon) -> Outcome<Nothing> {
         auto on_left = boolean(c.invocation, "onLeft", std::nullopt);
         if (!on_left.ok()) return Failure{on_left.error()};
         icon.set_show_menu_on_left_click(on_left.value());
         return Nothing{};
       })},
      {"set_temp_dir_path", on_icon([](FacilityCall& c, TrayResource& icon) -> Outcome<Nothing> {
         auto path = optional_string(c.invocation, "path");
         if (!path.ok()) return Failure{path.error()};
         // An absent or null path stores an empty folder, so later icon files go back to the
         // private runtime folder; an icon already set is rewritten there.
         return icon.set_temp_dir(path.value().value_or(""), c.runtime.pool);
       })},
  };
  return table;
}

}  // namespace quorvane::host
