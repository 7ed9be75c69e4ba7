// Runs at the start of every frame. The engine asks the program about a
// frame's navigator.permissions.query() in its top page's name, so a frame
// of another origin would hear the top page's answer ("granted") about
// notifications that the engine refuses it (it never lets a frame of
// another origin than its top page's ask). Such a frame hears "denied",
// what it would get.
(function () {
  "use strict";
  if (window === window.top) return;
  const ancestors = window.location.ancestorOrigins;
  const top = ancestors && ancestors.length ? ancestors[ancestors.length - 1] : null;
  if (top !== null && top === window.location.origin) return;
  const Permissions = window.Permissions;
  if (!Permissions || !Permissions.prototype.query) return;
  const query = Permissions.prototype.query;
  const REFUSED = new Set(["notifications", "push"]);
  Object.defineProperty(Permissions.prototype, "query", {
    configurable: true,
    writable: true,
    value: function (descriptor) {
      const answer = Reflect.apply(query, this, [descriptor]);
      const name = descriptor && typeof descriptor === "object" ? descriptor.name : undefined;
      if (!REFUSED.has(name)) return answer;
      return answer.then((status) => {
        Object.defineProperty(status, "state", { configurable: true, get: () => "denied" });
        return status;
      });
    },
  });
})();
