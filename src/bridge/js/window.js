// window.__QUORVANE__.window: what the page may read of its window (title,
// sizes and positions in physical pixels, monitors, states), and the
// maximize toggle.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke, call } = kit;

  const namespace = {};
  for (const op of [
    "title", "theme", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "current_monitor", "primary_monitor", "available_monitors", "get_all_windows",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
    "is_enabled", "is_always_on_top", "internal_toggle_maximize",
  ]) {
    namespace[op.replace(/_(\w)/g, (_, c) => c.toUpperCase())] = call("window", op);
  }
  // Physical pixels, as the other reads; null off every monitor.
  namespace.monitorFromPoint = (x, y) => invoke("plugin:window|monitor_from_point", { x, y });
  namespace.cursorPosition = call("window", "cursor_position");
  // Other platforms' notions: null here.
  namespace.activityName = call("window", "activity_name");
  namespace.sceneIdentifier = call("window", "scene_identifier");
  host.window = namespace;
})();
