// window.__QUORVANE__.resources: lets go of a host object the page made (an
// image, a menu item, a tray icon) by its rid.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;

  host.resources = {
    close: kit.closeResource,
  };
})();
