// window.__QUORVANE__.path: the well-known folders and path arithmetic, done
// by the host so that the page and the host agree on every path.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke } = kit;

  host.path = {
    resolveDirectory: (directory) => invoke("plugin:path|resolve_directory", { directory }),
    resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
    join: (...paths) => invoke("plugin:path|join", { paths }),
    normalize: (p) => invoke("plugin:path|normalize", { path: p }),
    dirname: (p) => invoke("plugin:path|dirname", { path: p }),
    basename: (p) => invoke("plugin:path|basename", { path: p }),
    extname: (p) => invoke("plugin:path|extname", { path: p }),
    isAbsolute: (p) => invoke("plugin:path|is_absolute", { path: p }),
  };
})();
