// The file-dialog plugin's page interface: window.__QUORVANE__.dialog.
//   message(text, options?) -> Promise<boolean>  one OK button
//   ask(text, options?)     -> Promise<boolean>  Yes (true) / No (false)
//   confirm(text, options?) -> Promise<boolean>  OK (true) / Cancel (false)
//     options: a title string, or {title, kind: "info"|"warning"|"error",
//     okLabel, cancelLabel}
//   open(options?) -> Promise<string | string[] | null>
//     options: {directory, multiple, title, defaultPath,
//               filters: [{name, extensions: ["md", ...]}]}
//   save(options?) -> Promise<string | null>
//     options: {title, defaultPath, filters}
// null means the user cancelled.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  if (!host || typeof host.invoke !== "function") return;

  const box = (buttons) => (message, options) => {
    const o = typeof options === "string" ? { title: options } : options || {};
    return host.invoke("plugin:dialog|message", {
      message: String(message),
      title: o.title,
      kind: o.kind,
      buttons,
      okLabel: o.okLabel,
      cancelLabel: o.cancelLabel,
    });
  };

  const chooser = (operation) => (options) =>
    host.invoke("plugin:dialog|" + operation, options || {});

  host.dialog = Object.freeze({
    message: box("ok"),
    ask: box("yes_no"),
    confirm: box("ok_cancel"),
    open: chooser("open"),
    save: chooser("save"),
  });
})();
