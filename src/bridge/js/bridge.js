// The host's page script: defines window.__QUORVANE__, the one way page
// script reaches the host. Runs at document start in every top-level page.
(function () {
  "use strict";
  if (window.__QUORVANE__) return;

  const endpoint = "quorvane-ipc://localhost/";
  // Large replies wait at the host under a ticket and are claimed through
  // this handler (see status 202 below) slice by slice: the host makes and
  // sends each slice on its main thread, so the window paints and takes input
  // between them. Each slice is whole characters; joined, they are the reply.
  // The host offers the handler only once one of its own pages has committed,
  // after this script ran, so it is looked up at each slice.
  function replyDesk() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const desk = handlers && handlers.quorvane_reply;
    if (!desk) throw "no reply desk";
    return desk;
  }
  async function claim(ticket) {
    const slices = [];
    for (;;) {
      const slice = await replyDesk().postMessage({ ticket });
      slices.push(slice.text);
      if (!slice.more) return slices.length === 1 ? slices[0] : slices.join("");
    }
  }

  // A string argument this long (a file's content) travels as the body
  // itself, the other arguments as JSON in the query: it is then neither
  // escaped here nor unescaped and copied by the host.
  const largeString = 1 << 20;

  // Such an argument as [key, value], when the arguments are a plain object
  // whose JSON text would hold exactly that string (well-formed, no toJSON).
  function largeArgument(args) {
    const plain = args !== null && typeof args === "object" &&
      Object.getPrototypeOf(args) === Object.prototype && !("toJSON" in args);
    if (!plain) return null;
    for (const key of Object.keys(args)) {
      const value = args[key];
      if (typeof value === "string" && value.length >= largeString && value.isWellFormed()) {
        return [key, value];
      }
    }
    return null;
  }

  // Replies settle in the order the host answered them, which for the
  // program's commands (run one at a time) is the order they were sent: a
  // large reply claimed in slices would otherwise settle after small replies
  // that came after it. Each reply waits for the one before it only while
  // that one is read or claimed; a command still running (a dialog open)
  // holds nothing back, since its reply has not come yet.
  let lastSettled = Promise.resolve();
  function inTurn(settle) {
    const settled = lastSettled.then(settle);
    lastSettled = settled.catch(() => {});
    return settled;
  }

  function replyValue(response) {
    return response.text().then(async (text) => {
      if (response.status === 202) {
        text = await claim(JSON.parse(text)).catch(() => {
          throw "the host's reply was lost";
        });
        // A large string comes as itself, not as JSON.
        const type = response.headers.get("Content-Type") || "";
        if (type.startsWith("text/plain")) return text;
      }
      let value = null;
      if (text !== "") {
        try {
          value = JSON.parse(text);
        } catch (_) {
          throw "invalid reply from the host";
        }
      }
      if (response.ok) return value;
      throw value;
    });
  }

  // Resolves with the command's success value; rejects with its error value
  // (always a string), never with an Error wrapping it.
  function invoke(command, args) {
    let url = endpoint + encodeURIComponent(String(command));
    let body;
    try {
      const large = largeArgument(args);
      let others = null;
      if (large !== null) {
        const rest = {};
        for (const name of Object.keys(args)) if (name !== large[0]) rest[name] = args[name];
        others = JSON.stringify(rest);
      }
      // The others ride in the address, which should stay short: the engine
      // parses and copies it in every process it passes.
      if (others === null || others.length > largeString / 16) {
        body = JSON.stringify(args === undefined ? {} : args);
      } else {
        url += "?raw=" + encodeURIComponent(large[0]) + "&args=" + encodeURIComponent(others);
        body = large[1];
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    return fetch(url, {
      method: "POST",
      body: body,
      cache: "no-store",
      credentials: "omit",
    }).then(
      (response) => inTurn(() => replyValue(response)),
      () =>
        inTurn(() => {
          throw "the host is unreachable";
        })
    );
  }

  const call = (facility, operation) => (args) =>
    invoke("plugin:" + facility + "|" + operation, args);

  // Events: listeners live here; the host delivers emitted events through
  // __deliver (only into its own pages).
  const listeners = new Map();
  const event = {
    listen(name, handler) {
      return invoke("plugin:event|listen", { event: name }).then((id) => {
        listeners.set(id, { name, handler });
        return () => event.unlisten(id);
      });
    },
    unlisten(id) {
      listeners.delete(id);
      return invoke("plugin:event|unlisten", { id });
    },
    emit(name, payload) {
      return invoke("plugin:event|emit", { event: name, payload });
    },
    emitTo(target, name, payload) {
      return invoke("plugin:event|emit_to", { target, event: name, payload });
    },
  };

  const app = {
    getName: call("app", "name"),
    getVersion: call("app", "version"),
    getIdentifier: call("app", "identifier"),
    getShellVersion: call("app", "shell_version"),
    getBundleType: call("app", "bundle_type"),
    supportsMultipleWindows: call("app", "supports_multiple_windows"),
    // The window's own events (quorvane://resize, …), as event.listen gets
    // them; resolves with the listener's id, for removeListener.
    registerListener(name, handler) {
      return invoke("plugin:app|register_listener", { event: name }).then((id) => {
        listeners.set(id, { name, handler });
        return id;
      });
    },
    removeListener(id) {
      listeners.delete(id);
      return invoke("plugin:app|remove_listener", { id });
    },
  };

  const windowNamespace = {};
  for (const op of [
    "title", "theme", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "current_monitor", "primary_monitor", "available_monitors", "get_all_windows",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
    "is_enabled", "is_always_on_top", "internal_toggle_maximize",
  ]) {
    windowNamespace[op.replace(/_(\w)/g, (_, c) => c.toUpperCase())] = call("window", op);
  }
  // Physical pixels, as the other reads; null off every monitor.
  windowNamespace.monitorFromPoint = (x, y) => invoke("plugin:window|monitor_from_point", { x, y });
  windowNamespace.cursorPosition = call("window", "cursor_position");
  // Other platforms' notions: null here.
  windowNamespace.activityName = call("window", "activity_name");
  windowNamespace.sceneIdentifier = call("window", "scene_identifier");

  const webview = {
    getAll: call("webview", "get_all_webviews"),
    position: call("webview", "webview_position"),
    size: call("webview", "webview_size"),
    // Opens or closes the engine's inspector when the run enables developer
    // tools (QUORVANE_DEVTOOLS=1); otherwise does nothing. Resolves with null.
    internalToggleDevtools: call("webview", "internal_toggle_devtools"),
  };

  const path = {
    resolveDirectory: (directory) => invoke("plugin:path|resolve_directory", { directory }),
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    join: (...paths) => invoke("plugin:path|join", { paths }),
    normalize: (p) => invoke("plugin:path|normalize", { path: p }),
    dirname: (p) => invoke("plugin:path|dirname", { path: p }),
    basename: (p) => invoke("plugin:path|basename", { path: p }),
    extname: (p) => invoke("plugin:path|extname", { path: p }),
    isAbsolute: (p) => invoke("plugin:path|is_absolute", { path: p }),
  };

  // Bytes go to the host as base64 text: a JSON list of numbers costs up to
  // four characters and a parse per byte. A plain list of numbers (small
  // data) goes as it is; the host checks it.
  function bytesArgument(data) {
    if (data instanceof ArrayBuffer) data = new Uint8Array(data);
    else if (ArrayBuffer.isView(data)) {
      data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    } else return data;
    if (typeof data.toBase64 === "function") return data.toBase64();
    let binary = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  const resources = {
    close: (rid) => invoke("plugin:resources|close", { rid }),
  };

  // An image the host holds for this page (until close() or the page goes);
  // menus and tray icons take it by its rid.
  class HostImage {
    constructor(rid) {
      this.rid = rid;
      Object.freeze(this);
    }
    rgba() {
      return invoke("plugin:image|rgba", { rid: this.rid }).then(bytesOf);
    }
    size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }
    close() {
      return resources.close(this.rid);
    }
  }

  function made(operation, args) {
    try {
      return invoke("plugin:image|" + operation, args()).then((rid) => new HostImage(rid));
    } catch (e) {
      return Promise.reject(String(e));
    }
  }

  const image = {
    new: (width, height, rgba) =>
      made("new", () =>
        rgba === undefined || rgba === null
          ? { width, height }
          : { width, height, rgba: bytesArgument(rgba) }),
    fromBytes: (bytes) => made("from_bytes", () => ({ bytes: bytesArgument(bytes) })),
    fromPath: (p) => made("from_path", () => ({ path: p })),
  };

  // Tray icons. Clicks on an icon come as the events tray:activate (left
  // click), tray:secondary-activate (middle click), tray:context-menu and
  // tray:scroll, with the icon's id and rid and the position (or the scroll's
  // delta and orientation); each reaches its icon's onClick (activate only)
  // and action callbacks.
  const trayIcons = new Map(); // rid → TrayIcon
  let trayListening = null;
  const ridOf = (resource) =>
    resource === null || resource === undefined ? null :
      typeof resource === "object" ? resource.rid : resource;
  function listenToTray() {
    if (!trayListening) {
      trayListening = Promise.all(
        ["activate", "secondary-activate", "context-menu", "scroll"].map((type) =>
          event.listen("tray:" + type, (e) => {
            const icon = trayIcons.get(e.payload && e.payload.rid);
            if (!icon) return;
            const detail = Object.assign({ type }, e.payload);
            if (type === "activate" && icon.onClick) icon.onClick(detail);
            if (icon.action) icon.action(detail);
          })));
    }
    return trayListening;
  }
  class TrayIcon {
    constructor(rid, id) {
      this.rid = rid;
      this.id = id;
      this.onClick = null;
      this.action = null;
      trayIcons.set(rid, this);
    }
    // options: {id, icon, menu, title, tooltip, tempDirPath,
    // showMenuOnLeftClick, iconAsTemplate, action}; icon and menu are
    // resources (or their rids).
    static async new(options = {}) {
      await listenToTray();
      const args = Object.assign({}, options, { icon: ridOf(options.icon), menu: ridOf(options.menu) });
      delete args.action;
      const made = await invoke("plugin:tray|new", args);
      const icon = new TrayIcon(made.rid, made.id);
      icon.action = options.action || null;
      return icon;
    }
    static async getById(id) {
      const rid = await invoke("plugin:tray|get_by_id", { id });
      return rid === null ? null : trayIcons.get(rid) || new TrayIcon(rid, id);
    }
    static removeById(id) {
      return invoke("plugin:tray|remove_by_id", { id });
    }
    setIcon(icon) {
      return invoke("plugin:tray|set_icon", { rid: this.rid, icon: ridOf(icon) });
    }
    setIconAsTemplate(asTemplate) {
      return invoke("plugin:tray|set_icon_as_template", { rid: this.rid, asTemplate });
    }
    setMenu(menu) {
      return invoke("plugin:tray|set_menu", { rid: this.rid, menu: ridOf(menu) });
    }
    setTitle(title) {
      return invoke("plugin:tray|set_title", { rid: this.rid, title });
    }
    setTooltip(tooltip) {
      return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip });
    }
    setVisible(visible) {
      return invoke("plugin:tray|set_visible", { rid: this.rid, visible });
    }
    setShowMenuOnLeftClick(onLeft) {
      return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
    }
    setTempDirPath(path) {
      return invoke("plugin:tray|set_temp_dir_path", { rid: this.rid, path });
    }
    close() {
      trayIcons.delete(this.rid);
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  // Menus. A click or an accelerator on an item calls its onAction (or the
  // `action` it was made with) with {rid, id, checked}, a check item having
  // toggled first; event.listen("quorvane://menu", …) hears every item.
  // Predefined items (copy, quit, …) act themselves.
  const MENU_EVENT = "quorvane://menu";
  const menuNodes = new Map(); // rid → MenuItem or Menu
  const menuCall = (operation, args) => invoke("plugin:menu|" + operation, args);
  const menuRid = (node) =>
    node === null || node === undefined ? null : typeof node === "object" ? node.rid : node;
  const menuRids = (items) => (Array.isArray(items) ? items : [items]).map(menuRid);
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
    setIcon(icon) { return menuCall("set_icon", { rid: this.rid, icon: menuRid(icon) }); }
    setAccelerator(accelerator) {
      return menuCall("set_accelerator", { rid: this.rid, accelerator: accelerator || null });
    }
    close() {
      menuNodes.delete(this.rid);
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  // A menu or a submenu: items are MenuItem objects (or their rids).
  class Menu extends MenuItem {
    append(items) { return menuCall("append", { rid: this.rid, items: menuRids(items) }); }
    prepend(items) { return menuCall("prepend", { rid: this.rid, items: menuRids(items) }); }
    insert(items, position) {
      return menuCall("insert", { rid: this.rid, items: menuRids(items), position });
    }
    remove(item) { return menuCall("remove", { rid: this.rid, item: menuRid(item) }); }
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
    if ("icon" in args) args.icon = menuRid(args.icon);
    if (Array.isArray(args.items)) {
      args.items = await Promise.all(args.items.map((item) =>
        item instanceof MenuItem || typeof item === "number" ? menuRid(item) :
          makeMenuNode(item.kind || (item.items ? "submenu" : item.item ? "predefined" : "item"),
                       item).then(menuRid)));
    }
    const node = menuNode(await menuCall("new", { kind, options: args }));
    if (action) node.onAction = action;
    return node;
  }

  const menu = {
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

  function menuAction(payload) {
    const node = payload && menuNodes.get(payload.rid);
    if (node && typeof node.onAction === "function") {
      try {
        node.onAction(payload);
      } catch (_) {
        // An action's failure is its own.
      }
    }
  }

  function deliver(message) {
    if (message.event === MENU_EVENT) menuAction(message.payload);
    for (const { name, handler } of listeners.values()) {
      if (name === message.event) {
        try {
          handler({ event: message.event, payload: message.payload });
        } catch (_) {
          // A listener's failure is its own.
        }
      }
    }
  }

  Object.defineProperty(window, "__QUORVANE__", {
    value: {
      invoke, event, app, window: windowNamespace, webview, path, image, resources,
      tray: { TrayIcon },
      menu,
      __deliver: deliver,
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
