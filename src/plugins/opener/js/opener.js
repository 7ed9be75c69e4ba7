// The link-opener plugin's page interface, window.__QUORVANE__.opener:
//   openUrl(url)          -> Promise<null>
//   openPath(path, with?) -> Promise<null>
//   revealItemInDir(path) -> Promise<null>
// and its click rule: a primary-button click, without Meta or Alt, on a link
// meant for a new window (target "_blank", or Ctrl or Shift held) to a web,
// mail or telephone address is taken away from the view and handed to the
// desktop instead. Listening on window in the bubbling phase lets any page
// handler that cancelled the click first win.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  if (!host || typeof host.invoke !== "function") return;

  const opener = Object.freeze({
    openUrl: (url) => host.invoke("plugin:opener|open_url", { url: String(url) }),
    openPath: (path, withProgram) =>
      host.invoke("plugin:opener|open_path", { path: String(path), with: withProgram }),
    revealItemInDir: (path) =>
      host.invoke("plugin:opener|reveal_item_in_dir", { path: String(path) }),
  });
  host.opener = opener;

  const schemes = ["http:", "https:", "mailto:", "tel:"];

  // SVG links carry animated strings where HTML links carry plain ones.
  const text = (value) =>
    value && typeof value === "object" && "baseVal" in value ? value.baseVal : value;

  function nearestLink(event) {
    const path = typeof event.composedPath === "function" ? event.composedPath() : [];
    for (const node of path) {
      if (node.nodeType === 1 && (node.localName === "a" || node.localName === "area") &&
          node.hasAttribute("href")) {
        return node;
      }
    }
    return null;
  }

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = nearestLink(event);
    if (!link) return;
    if (!(text(link.target) === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.getAttribute("href"), link.baseURI || location.href);
    } catch (_) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    opener.openUrl(url.href).catch(() => {});
  });
})();
