#pragma once
// Menus that pages build, as resources of the page (resource_table.hpp): a
// tree of MenuItemResource nodes. The top of a tree is a MenuResource; inside
// it, submenus hold items of their own. The same node may sit in several
// menus (an item in the window menu and in a context menu); a node never sits
// inside itself, however deep.
//
// Everything here runs on the main thread and knows nothing of GTK. Those who
// show a menu — the window's menu bar, a context menu, the tray's exported
// menu — use three things:
//   - reading the tree: walk items() from the top (each node's kind, id,
//     text, enabled, checked, accelerator, icon, predefined action);
//   - changes: subscribe() on the node shown; every change to it or anything
//     below it is reported there, on the main thread, after it is made. Hold
//     the node by weak_ptr: it goes when its page closes it or goes itself,
//     and its listeners hear `gone` as it does;
//   - activation: activate(id) on the node shown (or activate() on an item)
//     does what a click does: a check item toggles first, then the item's
//     activation sink runs (the page gets its event, a predefined item acts).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.hpp"
#include "images/image_resource.hpp"
#include "menus/accelerator.hpp"
#include "runtime/resource_table.hpp"

namespace quorvane::host {

enum class MenuKind { menu, submenu, item, check, icon, separator, predefined };

// What a predefined item does by itself, where it is shown.
enum class PredefinedAction {
  none,
  cut,
  copy,
  paste,
  select_all,
  undo,
  redo,
  close_window,
  minimize,
  maximize,
  fullscreen,
  quit,
  about,
  separator,
};

// "menu", "submenu", "item", "check", "icon", "separator", "predefined".
Outcome<MenuKind> menu_kind_named(std::string_view name);
// "cut", "copy", …, "select_all", "close_window", "separator".
Outcome<PredefinedAction> predefined_action_named(std::string_view name);
// The names the two above read, back.
std::string_view menu_kind_name(MenuKind kind);
std::string_view predefined_action_name(PredefinedAction action);
// The text a predefined item shows when the page gives none ("Select All").
std::string_view predefined_text(PredefinedAction action);

class MenuItemResource;

struct MenuChange {
  enum class What {
    text,
    enabled,
    checked,
    accelerator,
    icon,
    items,  // `node`'s own list of items changed (added, removed, moved)
    gone,   // `node` is being destroyed (told to its own listeners only)
  };
  What what;
  const MenuItemResource& node;  // the node that changed, maybe deep below
};

using MenuListener = std::function<void(const MenuChange&)>;

// Keeps a listener subscribed; destroying it (or reset()) unsubscribes. It
// may outlive the node.
class MenuSubscription {
 public:
  MenuSubscription() = default;
  MenuSubscription(std::weak_ptr<MenuItemResource> node, std::uint64_t id)
      : node_(std::move(node)), id_(id) {}
  MenuSubscription(MenuSubscription&& other) noexcept { *this = std::move(other); }
  MenuSubscription& operator=(MenuSubscription&& other) noexcept;
  ~MenuSubscription() { reset(); }
  void reset();

 private:
  std::weak_ptr<MenuItemResource> node_;
  std::uint64_t id_ = 0;
};

// What a page asks for when it makes a node.
struct MenuItemFields {
  MenuKind kind = MenuKind::item;
  std::string id;  // empty: one is made up
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // empty: none
  std::shared_ptr<const ImageResource> icon;
  PredefinedAction predefined = PredefinedAction::none;
};

class MenuItemResource : public Resource, public std::enable_shared_from_this<MenuItemResource> {
 public:
  // Checks the fields (an accelerator that does not parse, a predefined kind
  // without its action) and makes the node. What its kind has not (a check
  // mark outside check items, an icon outside icon items, a separator's text,
  // a submenu's or separator's accelerator) is left out, as the setters
  // refuse it.
  static Outcome<std::shared_ptr<MenuItemResource>> make(MenuItemFields fields);

  std::string_view kind() const override;  // "menu", "submenu" or "menu item"
  MenuKind menu_kind() const { return kind_; }
  bool holds_items() const { return kind_ == MenuKind::menu || kind_ == MenuKind::submenu; }
  bool is_separator() const {
    return kind_ == MenuKind::separator || predefined_ == PredefinedAction::separator;
  }

  const std::string& id() const { return id_; }
  const std::string& text() const { return text_; }
  bool enabled() const { return enabled_; }
  bool checked() const { return checked_; }
  const std::optional<Accelerator>& accelerator() const { return accelerator_; }
  const std::string& accelerator_text() const { return accelerator_text_; }
  const std::shared_ptr<const ImageResource>& icon() const { return icon_; }
  PredefinedAction predefined() const { return predefined_; }

  // Each refuses, leaving the node as it was, what the kind has not: a text
  // for a menu or separator, a check mark outside check items, an icon
  // outside icon items. An empty accelerator removes it; a null icon too.
  Outcome<Nothing> set_text(std::string text);
  Outcome<Nothing> set_enabled(bool enabled);
  Outcome<Nothing> set_checked(bool checked);
  Outcome<Nothing> set_accelerator(std::string_view text);
  Outcome<Nothing> set_icon(std::shared_ptr<const ImageResource> icon);

  // Menus and submenus only. An item whose id (or one below it) is already
  // in a menu this one sits in, this node itself or one that holds it, a
  // position past the end, and an item that would make a tree deeper than 64
  // levels or larger than 10,000 nodes, are refused.
  const std::vector<std::shared_ptr<MenuItemResource>>& items() const { return items_; }
  Outcome<Nothing> append(std::shared_ptr<MenuItemResource> item);
  Outcome<Nothing> prepend(std::shared_ptr<MenuItemResource> item);
  Outcome<Nothing> insert(std::shared_ptr<MenuItemResource> item, size_t position);
  Outcome<Nothing> remove(const MenuItemResource& item);
  Outcome<std::shared_ptr<MenuItemResource>> remove_at(size_t position);
  // The first node with `id` here or below, depth first; null when none.
  std::shared_ptr<MenuItemResource> find(std::string_view id) const;

  // Reports every later change to this node or anything below it.
  [[nodiscard]] MenuSubscription subscribe(MenuListener listener);

  // A click: toggles a check item, then runs the activation sink. Does
  // nothing for a disabled item, a separator, a menu or a submenu.
  void activate();
  // Activates the item with `id` here or below; false when there is none.
  bool activate(std::string_view id);

  // Who hears this item's activations: the page that made it (set once it
  // has its resource id).
  using ActivationSink = std::function<void(MenuItemResource&)>;
  void set_activation_sink(ActivationSink sink) { sink_ = std::move(sink); }

  // The number the page knows this node by (0 until the table gave one).
  ResourceId resource_id() const { return resource_id_; }
  void set_resource_id(ResourceId id) { resource_id_ = id; }

  ~MenuItemResource() override;

 protected:
  explicit MenuItemResource(MenuItemFields fields, std::optional<Accelerator> accelerator);

 private:
  friend class MenuSubscription;
  void notify(MenuChange::What what);
  void tell(const MenuChange& change);
  bool holds(const MenuItemResource& node) const;  // here or below
  void collect_ids(std::vector<std::string_view>& ids) const;
  int height() const;  // levels below this node
  int depth() const;   // levels above it, in the deepest tree it sits in
  void collect_tops(std::vector<const MenuItemResource*>& tops) const;
  Outcome<Nothing> may_take(const std::shared_ptr<MenuItemResource>& item) const;
  void drop_parent(const MenuItemResource& parent);
  Outcome<Nothing> refuse_unless_holder() const;

  MenuKind kind_;
  std::string id_;
  std::string text_;
  bool enabled_;
  bool checked_;
  std::optional<Accelerator> accelerator_;
  std::string accelerator_text_;
  std::shared_ptr<const ImageResource> icon_;
  PredefinedAction predefined_;
  std::vector<std::shared_ptr<MenuItemResource>> items_;
  // The menus this node sits in, once for each place (changes go up). A
  // parent holds its items, and takes itself out of their lists as it goes.
  std::vector<MenuItemResource*> parents_;
  std::map<std::uint64_t, MenuListener> listeners_;
  std::uint64_t next_listener_ = 1;
  ActivationSink sink_;
  ResourceId resource_id_ = 0;
};

// A top-level menu: what a window, a context menu or a tray icon shows.
class MenuResource final : public MenuItemResource {
 public:
  static std::shared_ptr<MenuResource> make(std::string id = {});

 private:
  using MenuItemResource::MenuItemResource;
};

// The menu a Linux desktop program shows when the page gives none: the
// application menu (About, Quit), Edit (Undo, Redo, Cut, Copy, Paste, Select
// All) and Window (Minimize, Maximize, Close Window). `app_name` titles the
// first one. Every node it makes is passed to `made` (so that the caller can
// give each one a resource id and an activation sink).
std::shared_ptr<MenuResource> default_menu(
    std::string_view app_name,
    const std::function<void(const std::shared_ptr<MenuItemResource>&)>& made = {});

}  // namespace quorvane::host
