// The host's page script, last part: the host's way in for events goes on
// the global object, and the helpers the namespaces shared come off it, so
// that the page's own scripts find only the interface.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;

  host.__deliver = kit.deliver;
  delete host.__kit;
})();
