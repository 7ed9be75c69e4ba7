// window.__QUORVANE__.image: images the host holds for the page (until
// close() or the page goes), made from RGBA pixels, from a file's bytes or
// from a path; menus and tray icons take them by their rid.
(function () {
  "use strict";
  const host = window.__QUORVANE__;
  const kit = host && host.__kit;
  if (!kit) return;
  const { invoke, closeResource } = kit;

  // Bytes go to the host as base64 text: a JSON list of numbers costs up to
  // four characters and a parse per byte. A plain list of numbers (small
  // data) goes as it is; the host checks it.
  function bytesArgument(data) {
    if (data instanceof ArrayBuffer) data = new Uint8Array(data);
    else if (ArrayBuffer.isView(data)) {
      data = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    } else return data;
    if (typeof data.toBase64 === "function") return data.toBase64();
    let binary = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  class HostImage {
    constructor(rid) {
      this.rid = rid;
      Object.freeze(this);
    }
    rgba() {
      return invoke("plugin:image|rgba", { rid: this.rid }).then(bytesOf);
    }
    size() {
      return invoke("plugin:image|size", { rid: this.rid });
    }
    close() {
      return closeResource(this.rid);
    }
  }

  function made(operation, args) {
    try {
      return invoke("plugin:image|" + operation, args()).then((rid) => new HostImage(rid));
    } catch (e) {
      return Promise.reject(String(e));
    }
  }

  host.image = {
    new: (width, height, rgba) =>
      made("new", () =>
        rgba === undefined || rgba === null
          ? { width, height }
          : { width, height, rgba: bytesArgument(rgba) }),
    fromBytes: (bytes) => made("from_bytes", () => ({ bytes: bytesArgument(bytes) })),
    fromPath: (p) => made("from_path", () => ({ path: p })),
  };
})();
