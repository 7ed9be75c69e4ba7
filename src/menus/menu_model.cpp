/*
 * Keeps menu trees: tables that map kind and predefined-action names both ways, node creation that
 * makes the fields fit the kind, edits (insert, remove) that first check for cycles, depth, size
 * and repeated ids, and change notices. A node keeps raw pointers to its parents (it may sit in
 * several holders) and shared pointers to its items, so a notice goes to the node's own listeners
 * and then up through every parent to each top. Subscriptions hold a weak pointer and a listener
 * id, so ending one after the node is gone does nothing. Activation toggles a check item first and
 * then calls the sink.
 */
#include "menus/menu_model.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace quorvane::host {
namespace {

// One row per predefined action: the name a page sends, the action, and the text an item gets when
// the page gives none; the separator row has no text.
struct PredefinedName {
  std::string_view name;
  PredefinedAction action;
  std::string_view text;
};

// Searched in order by name and by action, and the first match wins.
constexpr std::array<PredefinedName, 13> kPredefined{{
    {"cut", PredefinedAction::cut, "Cut"},
    {"copy", PredefinedAction::copy, "Copy"},
    {"paste", PredefinedAction::paste, "Paste"},
    {"select_all", PredefinedAction::select_all, "Select All"},
    {"undo", PredefinedAction::undo, "Undo"},
    {"redo", PredefinedAction::redo, "Redo"},
    {"close_window", PredefinedAction::close_window, "Close Window"},
    {"minimize", PredefinedAction::minimize, "Minimize"},
    {"maximize", PredefinedAction::maximize, "Maximize"},
    {"fullscreen", PredefinedAction::fullscreen, "Fullscreen"},
    {"quit", PredefinedAction::quit, "Quit"},
    {"about", PredefinedAction::about, "About"},
    {"separator", PredefinedAction::separator, ""},
}};

// The accelerators a desktop program gives its predefined items, when the
// page gives none.
std::string_view predefined_accelerator(PredefinedAction action) {
  // Minimize, maximize, about and separator fall to the default and get the empty string, which
  // make() reads as "no accelerator".
  switch (action) {
    case PredefinedAction::cut:
      return "Ctrl+X";
    case PredefinedAction::copy:
      return "Ctrl+C";
    case PredefinedAction::paste:
      return "Ctrl+V";
    case PredefinedAction::select_all:
      return "Ctrl+A";
    case PredefinedAction::undo:
      return "Ctrl+Z";
    case PredefinedAction::redo:
      return "Ctrl+Shift+Z";
    case PredefinedAction::close_window:
      return "Ctrl+W";
    case PredefinedAction::quit:
      return "Ctrl+Q";
    case PredefinedAction::fullscreen:
      return "F11";
    default:
      return "";
  }
}

// The text is put between double quotes as it is, with nothing escaped; it is used only to build
// error messages.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// How large one tree may grow, whatever number of calls builds it. The tree
// is walked by recursion (here, and wherever it is shown) and every node put
// in is checked against every id already there, so a page that nests
// submenus append by append, or appends items by the hundred thousand, would
// overflow the main thread's stack or hold it for minutes. Real menus have a
// few levels and tens of items.
constexpr int kMaxTreeDepth = 64;
// Counts the ids in one top's whole tree, the top included, against those an insert brings.
constexpr size_t kMaxTreeNodes = 10000;

// Gives an id to each node the page left without one: "quorvane-menu-1", then "-2" and so on,
// counting across every tree the process makes.
std::string made_up_id() {
  static std::uint64_t next = 1;
  return "quorvane-menu-" + std::to_string(next++);
}

}  // namespace

// Used both ways: menu_kind_named reads a page's kind name, and menu_kind_name gives it back.
constexpr std::array<std::pair<std::string_view, MenuKind>, 7> kKinds{{
    {"menu", MenuKind::menu},
    {"submenu", MenuKind::submenu},
    {"item", MenuKind::item},
    {"check", MenuKind::check},
    {"icon", MenuKind::icon},
    {"separator", MenuKind::separator},
    {"predefined", MenuKind::predefined},
}};

// The match is exact and case-sensitive: "check" gives MenuKind::check, while "Check" fails with
// the list of known kinds.
Outcome<MenuKind> menu_kind_named(std::string_view name) {
  for (const auto& [text, kind] : kKinds) {
    if (text == name) return kind;
  }
  return Failure{"unknown menu item kind " + quoted(name) +
                 " (expected menu, submenu, item, check, icon, separator or predefined)"};
}

Outcome<PredefinedAction> predefined_action_named(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name) return entry.action;
  }
  return Failure{"unknown predefined menu item " + quoted(name)};
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [text, each] : kKinds) {
    if (each == kind) return text;
  }
  return "";
}

std::string_view predefined_action_name(PredefinedAction action) {
  for (const auto& entry : kPredefined) {
    if (entry.action == action) return entry.name;
  }
  return "";
}

std::string_view predefined_text(PredefinedAction action) {
  for (const auto& entry : kPredefined) {
    if (entry.action == action) return entry.text;
  }
  return "";
}

// The self-check matters: without it, reset() would drop the very listener about to be taken over.
// The source is left with an empty weak pointer and id 0, so its own reset later does nothing.
MenuSubscription& MenuSubscription::operator=(MenuSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    node_ = std::move(other.node_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// If the node is already gone, lock() fails and there is nothing to erase. Id 0 marks an empty
// subscription.
void MenuSubscription::reset() {
  if (auto node = node_.lock()) node->listeners_.erase(id_);
  node_.reset();
  id_ = 0;
}

// The order matters: a predefined item first gets its default text and accelerator, and only then
// are the separator and submenu rules applied. So {predefined copy, no text} becomes "Copy" with
// Ctrl+C, and a predefined separator ends with neither.
Outcome<std::shared_ptr<MenuItemResource>> MenuItemResource::make(MenuItemFields fields) {
  if (fields.kind == MenuKind::predefined) {
    if (fields.predefined == PredefinedAction::none) {
      return Failure{"a predefined menu item needs its action (cut, copy, paste, …)"};
    }
    if (fields.text.empty()) fields.text = predefined_text(fields.predefined);
    if (fields.accelerator.empty()) fields.accelerator = predefined_accelerator(fields.predefined);
  } else {
    fields.predefined = PredefinedAction::none;
  }
  // A check mark is kept only for check items and an icon only for icon items, matching what
  // set_checked and set_icon refuse.
  if (fields.kind != MenuKind::check) fields.checked = false;
  if (fields.kind != MenuKind::icon) fields.icon.reset();
  // What the setters refuse to a kind, making it does not give either.
  const bool separator =
      fields.kind == MenuKind::separator || fields.predefined == PredefinedAction::separator;
  if (separator) fields.text.clear();
  if (separator || fields.kind == MenuKind::submenu) fields.accelerator.clear();
  std::optional<Accelerator> accelerator;
  // A bad accelerator makes the whole node fail, and nothing is made; an empty one means none.
  if (!fields.accelerator.empty()) {
    auto parsed = parse_accelerator(fields.accelerator);
    if (!parsed.ok()) return Failure{parsed.error()};
    accelerator = std::move(parsed.value());
  }
  // For a menu only the id is passed on: its text, flags and parsed accelerator are dropped here.
  if (fields.kind == MenuKind::menu) {
    auto menu = MenuResource::make(std::move(fields.id));
    return std::static_pointer_cast<MenuItemResource>(menu);
  }
  return std::shared_ptr<MenuItemResource>(
      new MenuItemResource(std::move(fields), std::move(accelerator)));
}

// An empty id gets a made-up one. The accelerator text is kept only when it was parsed into an
// accelerator.
MenuItemResource::MenuItemResource(MenuItemFields fields, std::optional<Accelerator> accelerator)
    : kind_(fields.kind),
      id_(fields.id.empty() ? made_up_id() : std::move(fields.id)),
      text_(std::move(fields.text)),
      enabled_(fields.enabled),
      checked_(fields.checked),
      accelerator_(std::move(accelerator)),
      accelerator_text_(accelerator_ ? std::move(fields.accelerator) : std::string()),
      icon_(std::move(fields.icon)),
      predefined_(fields.predefined) {}

// A node held by a parent is never destroyed, so here it has no parents, and only its own
// listeners hear "gone". Its items forget it, so none keeps a dangling pointer back to it.
MenuItemResource::~MenuItemResource() {
  for (auto& item : items_) item->drop_parent(*this);
  // Those who show it let go now; a listener may unsubscribe while told.
  const auto listeners = listeners_;
  const MenuChange change{MenuChange::What::gone, *this};
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(change);
  }
}

std::shared_ptr<MenuResource> MenuResource::make(std::string id) {
  MenuItemFields fields;
  fields.kind = MenuKind::menu;
  fields.id = std::move(id);
  return std::shared_ptr<MenuResource>(new MenuResource(std::move(fields), std::nullopt));
}

std::string_view MenuItemResource::kind() const {
  switch (kind_) {
    case MenuKind::menu:
      return "menu";
    case MenuKind::submenu:
      return "submenu";
    default:
      return "menu item";
  }
}

// A text equal to the current one sends no notice, so nothing is redrawn or refitted.
Outcome<Nothing> MenuItemResource::set_text(std::string text) {
  if (kind_ == MenuKind::menu || is_separator()) {
    return Failure{std::string(kind_ == MenuKind::menu ? "a menu" : "a separator") +
                   " has no text"};
  }
  if (text_ == text) return Nothing{};
  text_ = std::move(text);
  notify(MenuChange::What::text);
  return Nothing{};
}

// Any kind may be enabled or disabled; a disabled holder hides its whole subtree from the window's
// accelerator search.
Outcome<Nothing> MenuItemResource::set_enabled(bool enabled) {
  if (enabled_ == enabled) return Nothing{};
  enabled_ = enabled;
  notify(MenuChange::What::enabled);
  return Nothing{};
}

Outcome<Nothing> MenuItemResource::set_checked(bool checked) {
  if (kind_ != MenuKind::check) return Failure{"menu item " + quoted(id_) + " is not a check item"};
  if (checked_ == checked) return Nothing{};
  checked_ = checked;
  notify(MenuChange::What::checked);
  return Nothing{};
}

// Unlike set_text, this sends a notice even when nothing changed. An empty text clears the
// accelerator; a bad one fails and leaves the old one in place.
Outcome<Nothing> MenuItemResource::set_accelerator(std::string_view text) {
  if (holds_items() || is_separator()) {
    return Failure{quoted(id_) + " takes no accelerator (a menu or a separator)"};
  }
  std::optional<Accelerator> accelerator;
  if (!text.empty()) {
    auto parsed = parse_accelerator(text);
    if (!parsed.ok()) return Failure{parsed.error()};
    accelerator = std::move(parsed.value());
  }
  accelerator_ = std::move(accelerator);
  accelerator_text_ = std::string(text);
  notify(MenuChange::What::accelerator);
  return Nothing{};
}

// A null icon is allowed and sends a notice like any other.
Outcome<Nothing> MenuItemResource::set_icon(std::shared_ptr<const ImageResource> icon) {
  if (kind_ != MenuKind::icon) return Failure{"menu item " + quoted(id_) + " is not an icon item"};
  icon_ = std::move(icon);
  notify(MenuChange::What::icon);
  return Nothing{};
}

Outcome<Nothing> MenuItemResource::refuse_unless_holder() const {
  if (holds_items()) return Nothing{};
  return Failure{quoted(id_) + " is a menu item, not a menu or submenu"};
}

// Depth-first search of the subtree, the node itself included; may_take uses it to refuse cycles.
bool MenuItemResource::holds(const MenuItemResource& node) const {
  if (this == &node) return true;
  return std::any_of(items_.begin(), items_.end(),
                     [&](const auto& item) { return item->holds(node); });
}

void MenuItemResource::collect_ids(std::vector<std::string_view>& ids) const {
  ids.push_back(id_);
  for (const auto& item : items_) item->collect_ids(ids);
}

// The longest path down: 0 for a node with no items, 1 for a submenu holding only plain items.
int MenuItemResource::height() const {
  int levels = 0;
  for (const auto& item : items_) levels = std::max(levels, 1 + item->height());
  return levels;
}

// The longest path up to a top through any parent; a top is 0.
int MenuItemResource::depth() const {
  int levels = 0;
  for (const auto* parent : parents_) levels = std::max(levels, 1 + parent->depth());
  return levels;
}

// A node reached through two parents may lead to the same top twice; each top is listed once.
void MenuItemResource::collect_tops(std::vector<const MenuItemResource*>& tops) const {
  if (parents_.empty()) {
    if (std::find(tops.begin(), tops.end(), this) == tops.end()) tops.push_back(this);
    return;
  }
  for (const auto* parent : parents_) parent->collect_tops(tops);
}

Outcome<Nothing> MenuItemResource::may_take(const std::shared_ptr<MenuItemResource>& item) const {
  if (auto holder = refuse_unless_holder(); !holder.ok()) return holder;
  if (!item) return Failure{"no menu item given"};
  if (item->kind_ == MenuKind::menu) {
    return Failure{"the menu " + quoted(item->id_) +
                   " goes inside no other menu (make it a submenu)"};
  }
  if (item->holds(*this)) {
    return Failure{item.get() == this ? "the submenu " + quoted(id_) + " cannot go inside itself"
                                      : "the submenu " + quoted(item->id_) + " holds " +
                                            quoted(id_) + ": putting it there would make a cycle"};
  }
  // Example: a holder at depth 63 may take a plain item (63+1+0 = 64) but not a submenu of height
  // 1 (65 > 64).
  if (depth() + 1 + item->height() > kMaxTreeDepth) {
    return Failure{"putting " + quoted(item->id_) + " in " + quoted(id_) +
                   " would nest a menu deeper than " + std::to_string(kMaxTreeDepth) + " levels"};
  }
  // Ids stay unique in every tree this node belongs to, so that get and
  // activate by id find exactly one item.
  std::vector<std::string_view> coming;
  item->collect_ids(coming);
  std::vector<const MenuItemResource*> tops;
  collect_tops(tops);
  // Each top the holder belongs to is checked, because the new items will appear in each of those
  // trees.
  for (const auto* top : tops) {
    std::vector<std::string_view> present_ids;
    top->collect_ids(present_ids);
    // Example: 9,990 ids present plus 11 coming is 10,001, which is more than 10,000, so the
    // insert is refused.
    if (present_ids.size() + coming.size() > kMaxTreeNodes) {
      return Failure{"putting " + quoted(item->id_) + " in " + quoted(id_) +
                     " would make a menu of more than " + std::to_string(kMaxTreeNodes) + " nodes"};
    }
    const std::unordered_set<std::string_view> present(present_ids.begin(), present_ids.end());
    for (const auto id : coming) {
      if (present.count(id) != 0) {
        return Failure{"the id " + quoted(id) + " is already used in this menu"};
      }
    }
  }
  return Nothing{};
}

Outcome<Nothing> MenuItemResource::append(std::shared_ptr<MenuItemResource> item) {
  return insert(std::move(item), items_.size());
}

Outcome<Nothing> MenuItemResource::prepend(std::shared_ptr<MenuItemResource> item) {
  return insert(std::move(item), 0);
}

Outcome<Nothing> MenuItemResource::insert(std::shared_ptr<MenuItemResource> item, size_t position) {
  if (auto taken = may_take(item); !taken.ok()) return taken;
  // A position equal to the item count is allowed and appends.
  if (position > items_.size()) {
    return Failure{"position " + std::to_string(position) + " is past the end of " + quoted(id_) +
                   " (" + std::to_string(items_.size()) + " items)"};
  }
  // The raw parent pointer stays valid because both remove_at and the parent's destructor drop it.
  item->parents_.push_back(this);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  // Since tell walks up through the parents, the widgets showing any top that holds this node hear
  // "items" and rebuild.
  notify(MenuChange::What::items);
  return Nothing{};
}

Outcome<Nothing> MenuItemResource::remove(const MenuItemResource& item) {
  if (auto holder = refuse_unless_holder(); !holder.ok()) return holder;
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [&](const auto& mine) { return mine.get() == &item; });
  if (found == items_.end()) {
    return Failure{"menu item " + quoted(item.id()) + " is not in " + quoted(id_)};
  }
  (void)remove_at(static_cast<size_t>(found - items_.begin()));
  return Nothing{};
}

Outcome<std::shared_ptr<MenuItemResource>> MenuItemResource::remove_at(size_t position) {
  if (auto holder = refuse_unless_holder(); !holder.ok()) return Failure{holder.error()};
  if (position >= items_.size()) {
    return Failure{"position " + std::to_string(position) + " is past the end of " + quoted(id_) +
                   " (" + std::to_string(items_.size()) + " items)"};
  }
  // The item is moved out before the erase, so it stays alive for the caller even if no other
  // owner holds it.
  auto item = std::move(items_[position]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
  item->drop_parent(*this);
  notify(MenuChange::What::items);
  return item;
}

void MenuItemResource::drop_parent(const MenuItemResource& parent) {
  const auto found = std::find(parents_.begin(), parents_.end(), &parent);
  if (found != parents_.end()) parents_.erase(found);
}

// Searches depth-first, pre-order, and never matches the node itself; activate(id) checks that
// case.
std::shared_ptr<MenuItemResource> MenuItemResource::find(std::string_view id) const {
  for (const auto& item : items_) {
    if (item->id_ == id) return item;
    if (auto below = item->find(id)) return below;
  }
  return nullptr;
}

// weak_from_this needs the node to be owned by a shared_ptr, which make() always arranges.
MenuSubscription MenuItemResource::subscribe(MenuListener listener) {
  const std::uint64_t id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return MenuSubscription(weak_from_this(), id);
}

void MenuItemResource::notify(MenuChange::What what) { tell(MenuChange{what, *this}); }

// Parents get the same change, which still names the node that changed, so a listener on a top can
// find that node's widgets.
void MenuItemResource::tell(const MenuChange& change) {
  // Copies: a listener may subscribe, unsubscribe or change the tree.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(change);
  }
  const auto parents = parents_;
  for (auto* parent : parents) parent->tell(change);
}

// Disabled items, holders and separators do nothing. The check mark flips before the sink runs, so
// the sink sees the new state.
void MenuItemResource::activate() {
  if (!enabled_ || holds_items() || is_separator()) return;
  // Keeps the node while its sink runs: the page may close it from there.
  auto keep = shared_from_this();
  if (kind_ == MenuKind::check) {
    checked_ = !checked_;
    notify(MenuChange::What::checked);
  }
  if (sink_) sink_(*this);
}

// Returns true whenever the id is found, even if the item was disabled and nothing happened.
bool MenuItemResource::activate(std::string_view id) {
  auto item = id == id_ ? shared_from_this() : find(id);
  if (!item) return false;
  item->activate();
  return true;
}

// `made` sees each node as it is made: the menu first, then each submenu before its items.
std::shared_ptr<MenuResource> default_menu(
    std::string_view app_name,
    const std::function<void(const std::shared_ptr<MenuItemResource>&)>& made) {
  auto menu = MenuResource::make();
  if (made) made(menu);
  auto node = [&](MenuItemFields fields) {
    auto item = MenuItemResource::make(std::move(fields)).value();
    if (made) made(item);
    return item;
  };
  auto predefined = [&](PredefinedAction action) {
    MenuItemFields fields;
    fields.kind = MenuKind::predefined;
    fields.predefined = action;
    return node(std::move(fields));
  };
  auto submenu = [&](std::string text, std::initializer_list<PredefinedAction> actions) {
    MenuItemFields fields;
    fields.kind = MenuKind::submenu;
    fields.text = std::move(text);
    auto sub = node(std::move(fields));
    // The results of these appends are not checked.
    for (const auto action : actions) (void)sub->append(predefined(action));
    (void)menu->append(sub);
  };
  using A = PredefinedAction;
  // The app name becomes the first submenu's text as it stands.
  submenu(std::string(app_name), {A::about, A::separator, A::quit});
  submenu("Edit", {A::undo, A::redo, A::separator, A::cut, A::copy, A::paste, A::select_all});
  submenu("Window", {A::minimize, A::maximize, A::separator, A::close_window});
  return menu;
}

}  // namespace quorvane::host
