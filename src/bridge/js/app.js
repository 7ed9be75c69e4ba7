// window.__QUORVANE__.app: the program's name, version and identity, and the
// window's own events (quorvane://resize, …).
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke, call, listeners } = kit;

  host.app = {
    getName: call("app", "name"),
    getVersion: call("app", "version"),
    getIdentifier: call("app", "identifier"),
    getShellVersion: call("app", "shell_version"),
    getBundleType: call("app", "bundle_type"),
    supportsMultipleWindows: call("app", "supports_multiple_windows"),
    // The window's own events, as event.listen gets them; resolves with the
    // listener's id, for removeListener.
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
})();
