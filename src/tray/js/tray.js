// window.__QUORVANE__.tray: icons in the desktop's tray. Clicks on an icon
// come as the events tray:activate (left click), tray:secondary-activate
// (middle click), tray:context-menu and tray:scroll, with the icon's id and
// rid and the position (or the scroll's delta and orientation); each reaches
// its icon's onClick (activate only) and action callbacks.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke, event, ridOf, closeResource } = kit;

  const trayIcons = new Map(); // rid → TrayIcon
  let trayListening = null;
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
      const resources = { icon: ridOf(options.icon), menu: ridOf(options.menu) };
      const args = Object.assign({}, options, resources);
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
      return closeResource(this.rid);
    }
  }

  host.tray = { TrayIcon };
})();
