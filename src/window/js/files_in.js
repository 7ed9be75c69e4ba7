// Files the user gives a page: files dragged in from another program, an
// image pasted. The engine gives pages none itself (it once let a page read
// any file by dragging a forged file: list onto itself), so the host hands
// them over, and this script makes them the page's as a browser would.
//
// It runs in a script world of its own in every top-level page: the page's
// script can neither reach the host's message handler (it exists in this
// world only) nor change what this script uses. It claims files only for a
// trusted drop or paste event, after the host has said that one is coming;
// the host answers with one-time addresses that only this page's origin, in
// this window, may fetch, once. Nothing here is a command: the page invokes
// nothing, it is given what the user dropped or pasted.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const host = handlers && handlers.quorvane_files;
  if (!host) return;

  // Set by the host just before the engine delivers a drop of files from
  // another program; a trusted drag event after it belongs to another drag.
  let dropComing = false;
  // Whether the clipboard holds an image and no file list, as the host last
  // said.
  let clipboardImage = false;

  globalThis.__quorvaneFiles = {
    dropComing() {
      dropComing = true;
    },
    clipboard(hasImage) {
      clipboardImage = hasImage === true;
    },
  };
  host.postMessage({ kind: "clipboard" }).then((hasImage) => {
    clipboardImage = hasImage === true;
  }, () => {});

  // The host says so just before the drop's own event; a drag that starts
  // or enters after it is another, and its drop not the one announced.
  function forget(event) {
    if (event.isTrusted) dropComing = false;
  }
  addEventListener("dragstart", forget, true);
  addEventListener("dragenter", forget, true);

  // The bytes of each handed file, as File objects, in order. The host
  // answers {refused} with the reason the page gets none, and says with each
  // file what to tell should it not arrive.
  async function fetchFiles(handed) {
    if (!Array.isArray(handed)) throw handed && handed.refused;
    const files = [];
    for (const file of handed) {
      const response = await fetch(file.url, { cache: "no-store", credentials: "omit" });
      if (!response.ok) throw file.unreadable;
      const blob = await response.blob();
      files.push(new File([blob], file.name, { type: file.type, lastModified: file.lastModified }));
    }
    return files;
  }

  function claim(kind) {
    return host.postMessage({ kind }).then(fetchFiles).catch((reason) => {
      if (reason) console.error(String(reason));
      return [];
    });
  }

  // Where a late event goes: its target, unless the page took it away.
  function stillThere(target, x, y) {
    if (target instanceof Node && target.isConnected) return target;
    return document.elementFromPoint(x, y) || document.body || document;
  }

  function isFileInput(target) {
    return target instanceof HTMLInputElement && target.type === "file";
  }

  addEventListener("drop", (event) => {
    if (!event.isTrusted || !dropComing) return;
    dropComing = false;
    // The engine fills a file input with what was dropped itself, and fires
    // its input and change events, as a browser does.
    if (isFileInput(event.target)) return;
    // The page sees one drop, with the files, once they have arrived.
    event.preventDefault();
    event.stopImmediatePropagation();
    const target = event.target;
    const init = {
      bubbles: true, cancelable: true, composed: true,
      clientX: event.clientX, clientY: event.clientY,
      screenX: event.screenX, screenY: event.screenY,
      ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey,
      button: event.button, buttons: event.buttons,
    };
    const effect = event.dataTransfer ? event.dataTransfer.effectAllowed : "all";
    claim("drop").then((files) => {
      const data = new DataTransfer();
      for (const file of files) data.items.add(file);
      try {
        data.effectAllowed = effect;
      } catch (_) {
        // A value the engine refuses leaves its default: the drop goes on.
      }
      init.dataTransfer = data;
      stillThere(target, init.clientX, init.clientY).dispatchEvent(new DragEvent("drop", init));
    });
  }, true);

  addEventListener("paste", (event) => {
    const clipboard = event.clipboardData;
    if (!event.isTrusted || !clipboardImage || !clipboard || clipboard.files.length) return;
    // The text flavours as the engine gives them, read while they can be.
    const flavours = [];
    for (const type of clipboard.types) flavours.push([type, clipboard.getData(type)]);
    event.preventDefault();
    event.stopImmediatePropagation();
    const target = event.target;
    // The engine gives the paste event of an image no text beside it: the
    // host reads what text the clipboard holds.
    const text = flavours.some(([type]) => type === "text/plain") ? Promise.resolve(null)
      : host.postMessage({ kind: "pasted-text" }).catch(() => null);
    Promise.all([claim("paste"), text]).then(([files, pastedText]) => {
      if (typeof pastedText === "string" && pastedText) flavours.push(["text/plain", pastedText]);
      const data = new DataTransfer();
      for (const [type, text] of flavours) data.setData(type, text);
      for (const file of files) data.items.add(file);
      const pasted = new ClipboardEvent("paste", {
        bubbles: true, cancelable: true, composed: true, clipboardData: data,
      });
      const into = target instanceof Node && target.isConnected ? target : document.activeElement;
      if (!into || !into.dispatchEvent(pasted)) return;
      // What the engine would have done: the text goes where the caret is.
      const plain = flavours.find(([type]) => type === "text/plain");
      if (plain && plain[1]) document.execCommand("insertText", false, plain[1]);
    });
  }, true);
})();
