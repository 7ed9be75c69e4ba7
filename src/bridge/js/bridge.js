// The host's page script, first part: defines window.__QUORVANE__, the one
// way page script reaches the host, with its transport (invoke) and its
// events. Runs at document start in every top-level page. The build joins the
// parts into one script, in the order of `bridge_js` in CMakeLists.txt: each
// namespace after this one adds itself to the global object with the helpers
// it finds in `__QUORVANE__.__kit`, and the last part (seal.js) takes them
// away again, before any of the page's own scripts runs.
(function () {
  "use strict";
  if (window.__QUORVANE__) return;

  const endpoint = "quorvane-ipc://localhost/";
  // Large replies wait at the host under a ticket and are claimed through
  // this handler (see status 202 below) slice by slice: the host makes and
  // sends each slice on its main thread, so the window paints and takes input
  // between them. Each slice is whole characters; joined, they are the reply.
  // The host offers the handler only once one of its own pages has committed,
  // after this script ran, so it is looked up at each slice.
  function replyDesk() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const desk = handlers && handlers.quorvane_reply;
    if (!desk) throw "no reply desk";
    return desk;
  }
  async function claim(ticket) {
    const slices = [];
    for (;;) {
      const slice = await replyDesk().postMessage({ ticket });
      slices.push(slice.text);
      if (!slice.more) return slices.length === 1 ? slices[0] : slices.join("");
    }
  }

  // A string argument this long (a file's content) travels as the body
  // itself, the other arguments as JSON in the query: it is then neither
  // escaped here nor unescaped and copied by the host.
  const largeString = 1 << 20;

  // Such an argument as [key, value], when the arguments are a plain object
  // whose JSON text would hold exactly that string (well-formed, no toJSON).
  function largeArgument(args) {
    const plain = args !== null && typeof args === "object" &&
      Object.getPrototypeOf(args) === Object.prototype && !("toJSON" in args);
    if (!plain) return null;
    for (const key of Object.keys(args)) {
      const value = args[key];
      if (typeof value === "string" && value.length >= largeString && value.isWellFormed()) {
        return [key, value];
      }
    }
    return null;
  }

  // Replies settle in the order the host answered them, which for the
  // program's commands (run one at a time) is the order they were sent: a
  // large reply claimed in slices would otherwise settle after small replies
  // that came after it. Each reply waits for the one before it only while
  // that one is read or claimed; a command still running (a dialog open)
  // holds nothing back, since its reply has not come yet.
  let lastSettled = Promise.resolve();
  function inTurn(settle) {
    const settled = lastSettled.then(settle);
    lastSettled = settled.catch(() => {});
    return settled;
  }

  function replyValue(response) {
    return response.text().then(async (text) => {
      if (response.status === 202) {
        text = await claim(JSON.parse(text)).catch(() => {
          throw "the host's reply was lost";
        });
        // A large string comes as itself, not as JSON.
        const type = response.headers.get("Content-Type") || "";
        if (type.startsWith("text/plain")) return text;
      }
      let value = null;
      if (text !== "") {
        try {
          value = JSON.parse(text);
        } catch (_) {
          throw "invalid reply from the host";
        }
      }
      if (response.ok) return value;
      throw value;
    });
  }

  // Resolves with the command's success value; rejects with its error value
  // (always a string), never with an Error wrapping it.
  function invoke(command, args) {
    let url = endpoint + encodeURIComponent(String(command));
    let body;
    try {
      const large = largeArgument(args);
      let others = null;
      if (large !== null) {
        const rest = {};
        for (const name of Object.keys(args)) if (name !== large[0]) rest[name] = args[name];
        others = JSON.stringify(rest);
      }
      // The others ride in the address, which should stay short: the engine
      // parses and copies it in every process it passes.
      if (others === null || others.length > largeString / 16) {
        body = JSON.stringify(args === undefined ? {} : args);
      } else {
        url += "?raw=" + encodeURIComponent(large[0]) + "&args=" + encodeURIComponent(others);
        body = large[1];
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    return fetch(url, {
      method: "POST",
      body: body,
      cache: "no-store",
      credentials: "omit",
    }).then(
      (response) => inTurn(() => replyValue(response)),
      () =>
        inTurn(() => {
          throw "the host is unreachable";
        })
    );
  }

  // Events: listeners live here; the host delivers emitted events through
  // __deliver (only into its own pages).
  const listeners = new Map(); // id → {name, handler}
  const event = {
    listen(name, handler) {
      return invoke("plugin:event|listen", { event: name }).then((id) => {
        listeners.set(id, { name, handler });
        return () => event.unlisten(id);
      });
    },
    unlisten(id) {
      listeners.delete(id);
      return invoke("plugin:event|unlisten", { id });
    },
    emit(name, payload) {
      return invoke("plugin:event|emit", { event: name, payload });
    },
    emitTo(target, name, payload) {
      return invoke("plugin:event|emit_to", { target, event: name, payload });
    },
  };

  // Events a namespace answers itself (a menu item's action), before the
  // page's listeners hear them.
  const ownHandlers = new Map(); // event name → handler(payload)

  function deliver(message) {
    const own = ownHandlers.get(message.event);
    try {
      if (own) own(message.payload);
    } catch (_) {
      // An action's failure is its own.
    }
    for (const { name, handler } of listeners.values()) {
      if (name === message.event) {
        try {
          handler({ event: message.event, payload: message.payload });
        } catch (_) {
          // A listener's failure is its own.
        }
      }
    }
  }

  // What the namespaces share. Each calls the host through this invoke, not
  // through the global object's, which a page may replace.
  const kit = {
    invoke,
    event,
    listeners,
    deliver,
    // The operation's function: its arguments object in, its promise out.
    call: (facility, operation) => (args) => invoke("plugin:" + facility + "|" + operation, args),
    // A host object a page holds (an image, a menu item) or its rid; null
    // for none.
    ridOf: (resource) =>
      resource === null || resource === undefined ? null :
        typeof resource === "object" ? resource.rid : resource,
    closeResource: (rid) => invoke("plugin:resources|close", { rid }),
    answerEvent(name, handler) {
      ownHandlers.set(name, handler);
    },
  };

  const host = { invoke, event };
  Object.defineProperty(host, "__kit", { value: kit, configurable: true });
  Object.defineProperty(window, "__QUORVANE__", {
    value: host,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
