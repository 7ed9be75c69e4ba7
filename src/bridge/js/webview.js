// window.__QUORVANE__.webview: the page's view, its place and size, and the
// inspector.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { call } = kit;

  host.webview = {
    getAll: call("webview", "get_all_webviews"),
    position: call("webview", "webview_position"),
    size: call("webview", "webview_size"),
    // Opens or closes the engine's inspector when the run enables developer
    // tools (QUORVANE_DEVTOOLS=1); otherwise does nothing. Resolves with null.
    internalToggleDevtools: call("webview", "internal_toggle_devtools"),
  };
})();
