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
  'use strict';
  var host = window.__QUORVANE__;
  if (!host || typeof host.invoke !== 'function') return;

  var opener = Object.freeze({
    openUrl: function (url) {
      return host.invoke('plugin:opener|open_url', { url: String(url) });
    },
    openPath: function (path, withProgram) {
      return host.invoke('plugin:opener|open_path', { path: String(path), with: withProgram });
    },
    revealItemInDir: function (path) {
      return host.invoke('plugin:opener|reveal_item_in_dir', { path: String(path) });
    }
  });
  host.opener = opener;

  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];

  // SVG links carry animated strings where HTML links carry plain ones.
  function text(value) {
    return value && typeof value === 'object' && 'baseVal' in value ? value.baseVal : value;
  }

  function nearestLink(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node.nodeType === 1 && (node.localName === 'a' || node.localName === 'area') &&
          node.hasAttribute('href')) {
        return node;
      }
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = nearestLink(event);
    if (!link) return;
    if (!(text(link.target) === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(link.getAttribute('href'), link.baseURI || location.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    opener.openUrl(url.href).catch(function () {});
  });
})();
