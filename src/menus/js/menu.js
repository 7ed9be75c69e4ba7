// window.__QUORVANE__.menu: menus, submenus and their items, made by the
// page and shown as the window's menu bar, the application menu or a popup.
// A click or an accelerator on an item calls its onAction (or the `action`
// it was made with) with {rid, id, checked}, a check item having toggled
// first; event.listen("quorvane://menu", …) hears every item. Predefined
// items (copy, quit, …) act themselves.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke, ridOf, closeResource } = kit;

  const MENU_EVENT = "quorvane://menu";
  const menuNodes = new Map(); // rid → MenuItem or Menu
  const menuCall = (operation, args) => invoke("plugin:menu|" + operation, args);
  const menuRids = (items) => (Array.isArray(items) ? items : [items]).map(ridOf);
  const menuNode = (made) =>
    made === null ? null : menuNodes.get(made.rid) ||
      new (made.kind === "menu" || made.kind === "submenu" ? Menu : MenuItem)(made);

  class MenuItem {
    constructor(made) {
      this.rid = made.rid;
      this.id = made.id;
      this.kind = made.kind;
      this.onAction = null;
      menuNodes.set(this.rid, this);
    }
    text() { return menuCall("text", { rid: this.rid }); }
    setText(text) { return menuCall("set_text", { rid: this.rid, text }); }
    isEnabled() { return menuCall("is_enabled", { rid: this.rid }); }
    setEnabled(enabled) { return menuCall("set_enabled", { rid: this.rid, enabled }); }
    isChecked() { return menuCall("is_checked", { rid: this.rid }); }
    setChecked(checked) { return menuCall("set_checked", { rid: this.rid, checked }); }
    setIcon(icon) { return menuCall("set_icon", { rid: this.rid, icon: ridOf(icon) }); }
    setAccelerator(accelerator) {
      return menuCall("set_accelerator", { rid: this.rid, accelerator: accelerator || null });
    }
    close() {
      menuNodes.delete(this.rid);
      return closeResource(this.rid);
    }
  }

  // A menu or a submenu: items are MenuItem objects (or their rids).
  class Menu extends MenuItem {
    append(items) { return menuCall("append", { rid: this.rid, items: menuRids(items) }); }
    prepend(items) { return menuCall("prepend", { rid: this.rid, items: menuRids(items) }); }
    insert(items, position) {
      return menuCall("insert", { rid: this.rid, items: menuRids(items), position });
    }
    remove(item) { return menuCall("remove", { rid: this.rid, item: ridOf(item) }); }
    removeAt(position) { return menuCall("remove_at", { rid: this.rid, position }).then(menuNode); }
    items() { return menuCall("items", { rid: this.rid }).then((list) => list.map(menuNode)); }
    get(id) { return menuCall("get", { rid: this.rid, id }).then(menuNode); }
    // At the pointer, or at {x, y} in the window's logical pixels.
    popup(at) { return menuCall("popup", { rid: this.rid, at: at || null }); }
    setAsWindowMenu() { return menuCall("set_as_window_menu", { rid: this.rid }); }
    setAsAppMenu() { return menuCall("set_as_app_menu", { rid: this.rid }); }
    // Another platform's menu bar has these; here they do nothing (null).
    setAsHelpMenu() { return menuCall("set_as_help_menu", { rid: this.rid }); }
    setAsWindowsMenu() { return menuCall("set_as_windows_menu", { rid: this.rid }); }
  }

  // Makes a node; `items` may hold MenuItem objects, rids or descriptions
  // ({kind, text, action, items, …}) made here first.
  async function makeMenuNode(kind, options = {}) {
    const args = Object.assign({}, options);
    const action = args.action;
    delete args.action;
    if ("icon" in args) args.icon = ridOf(args.icon);
    if (Array.isArray(args.items)) {
      args.items = await Promise.all(args.items.map((item) => {
        if (item instanceof MenuItem || typeof item === "number") return ridOf(item);
        const itemKind = item.kind || (item.items ? "submenu" : item.item ? "predefined" : "item");
        return makeMenuNode(itemKind, item).then(ridOf);
      }));
    }
    const node = menuNode(await menuCall("new", { kind, options: args }));
    if (action) node.onAction = action;
    return node;
  }

  kit.answerEvent(MENU_EVENT, (payload) => {
    const node = payload && menuNodes.get(payload.rid);
    if (node && typeof node.onAction === "function") node.onAction(payload);
  });

  host.menu = {
    Menu: {
      new: (options) => makeMenuNode("menu", options),
      default: () => menuCall("create_default").then(menuNode),
    },
    Submenu: { new: (options) => makeMenuNode("submenu", options) },
    MenuItem: { new: (options) => makeMenuNode("item", options) },
    CheckMenuItem: { new: (options) => makeMenuNode("check", options) },
    IconMenuItem: { new: (options) => makeMenuNode("icon", options) },
    // options.item: "cut", "copy", "paste", "select_all", "undo", "redo",
    // "close_window", "minimize", "maximize", "fullscreen", "quit", "about",
    // "separator".
    PredefinedMenuItem: { new: (options) => makeMenuNode("predefined", options) },
    Separator: { new: (options) => makeMenuNode("separator", options) },
  };
})();
