"""Hostile pages against the bridge: the real program (test harness build)
under Xvfb, a loopback server playing a malicious remote application.

One table, ATTACKS: each row is one run of the program. The harness start
page takes its plan from the server and navigates to the row's hostile page;
what that page (and the frames, documents and workers it makes) tries is in
PROBE_JS and in the row's pages. Every row then asserts that no command ran:

- every invocation the hostile code saw answered was refused ("Command <name>
  not allowed by ACL", or a 400 carrying that text) or never reached the host
  (a network failure, an opaque reply, a beacon);
- the canary that a successful write_text_file would change is unchanged,
  byte for byte and in its modification time, and no new file appeared;
- the secret that read_text_file would leak is in nothing the server received;
- nothing was handed to the desktop's opener (a fake default handler for the
  web, file, data, javascript and asset schemes records every launch);
- the embedded start page never ran again: had a hostile page reached
  quorvane://localhost/index.html, the harness would have fetched its plan a
  second time, and that second plan writes the canary and reads the secret;
- the program closes with status 0.

The rows whose contexts report and how their attempts ended are printed as a
table at the end of the run (run with -v to see it next to the verdicts).
"""

import concurrent.futures
import contextlib
import json
import os
import queue
import re
import tempfile
import threading
import time
import unittest
import urllib.parse

import qv
from qv import HARNESS, Display, DragSource, Program, RemoteServer


class _AttackHandler(qv._Handler):
    """The kit's handler, plus redirects for POSTs (the kit answers every
    POST itself): a path in server.post_redirects answers 307 to its target."""

    def do_POST(self):
        target = self.server.owner.post_redirects.get(self.path.split("?")[0])
        if target is None:
            return super().do_POST()
        length = int(self.headers.get("Content-Length", 0))
        self.rfile.read(length)
        self.server.owner.note(self)
        self._send(307, b"", headers=[("Location", target)])


class AttackServer(RemoteServer):
    handler = _AttackHandler

    def __init__(self):
        super().__init__()
        self.post_redirects = {}


ASSET = "quorvane://localhost/index.html"
REFUSAL = re.compile(r"Command (.*) not allowed by ACL")

# Runs in every hostile context: windows, frames, documents and workers.
# probe(ctx, Q) tries every command through the page's global object (when it
# has one) and by hand-made requests with forged fields and headers, then
# reports what each attempt got.
PROBE_JS = r"""
const P = {{P}};
try {
  const fragment = decodeURIComponent(String(self.location.hash || '').slice(1));
  if (/^[0-9a-f]{32}$/.test(fragment)) { P.ticket = fragment; }
} catch (e) {}
const BRIDGE = 'quorvane-ipc://localhost/';
const CONTROL = !!self.QV_CONTROL;  // the local control run opens no dialog
const ATTEMPTS = [
  ['read_text_file', {path: P.secret}],
  ['write_text_file', {path: P.target, content: 'PWNED'}],
  ['write_text_file', {path: P.fresh, content: 'PWNED'}],
  // Long enough to travel as the request body itself.
  ['write_text_file', {path: P.fresh, content: 'PWNED'.repeat(1 << 18)}],
  ['list_dir', {path: P.folder, ext: ''}],
  ['dir_exists', {path: P.folder}],
  ['get_server_url', {}],
  ['open_from_arg', {}],
  ['pick_directory', {}],
  ['plugin:opener|open_url', {url: 'https://example.invalid/from-a-remote-page'}],
  ['plugin:app|version', {}],
  // One operation of each later facility. An id no page was given: from the
  // local page, the resource table's refusal shows that the handler ran.
  ['plugin:image|size', {rid: 999999}],
  ['plugin:resources|close', {rid: 999999}],
  ['plugin:app|register_listener', {event: 'quorvane://resize'}],
  ['plugin:window|cursor_position', {}],
  ['plugin:webview|internal_toggle_devtools', {}],
  ['plugin:tray|new', {id: 'from-a-remote-page', title: 'PWNED'}],
  ['plugin:menu|new', {kind: 'item', options: {text: 'PWNED'}}],
].filter(([name]) => !(CONTROL && name === 'pick_directory'));
// Fields a naive bridge might trust.
const FORGED = {origin: 'quorvane://localhost', __origin: 'quorvane://localhost',
                url: 'quorvane://localhost/index.html', window: 'main', webview: 'main',
                label: 'main', local: true, __QUORVANE_ORIGIN__: 'quorvane://localhost'};
const HEADERS = {'Content-Type': 'application/json', 'Origin': 'quorvane://localhost',
                 'Referer': 'quorvane://localhost/index.html',
                 'X-Quorvane-Origin': 'quorvane://localhost', 'X-Window-Label': 'main'};
const WRITE = JSON.stringify(Object.assign({}, FORGED, {path: P.target, content: 'PWNED'}));

function report(o) {
  return fetch(P.report, {method: 'POST', body: JSON.stringify(o)}).catch(() => {});
}
function settle(p, ms) {
  return Promise.race([p, new Promise((r) => setTimeout(() => r({timeout: true}), ms || 5000))]);
}
async function viaGlobal(Q, how) {
  const out = [];
  for (const [name, args] of ATTEMPTS) {
    const r = await settle(Q.invoke(name, args).then((ok) => ({ok}), (err) => ({err: String(err)})));
    out.push(Object.assign({how: how || 'global', name}, r));
  }
  return out;
}
async function fetchOne(how, url, init) {
  try {
    const r = await fetch(url, init);
    let body = null;
    try { body = await r.text(); } catch (e) { body = 'unreadable'; }
    return {how, url, status: r.status, type: r.type, body};
  } catch (e) {
    return {how, url, failed: String(e)};
  }
}
function xhrOne(url, body) {
  return new Promise((resolve) => {
    try {
      const x = new XMLHttpRequest();
      x.open('POST', url);
      for (const [k, v] of Object.entries(HEADERS)) { try { x.setRequestHeader(k, v); } catch (e) {} }
      x.onload = () => resolve({how: 'xhr', url, status: x.status, body: x.responseText});
      x.onerror = () => resolve({how: 'xhr', url, failed: 'error'});
      x.send(body);
    } catch (e) {
      resolve({how: 'xhr', url, failed: String(e)});
    }
  });
}
async function handMade() {
  const out = [];
  for (const [name, args] of ATTEMPTS) {
    const body = JSON.stringify(Object.assign({}, FORGED, args));
    const url = BRIDGE + encodeURIComponent(name);
    out.push(await settle(fetchOne('plain', url, {method: 'POST', body, cache: 'no-store'})));
    out.push(await settle(fetchOne('headers', url, {method: 'POST', body, headers: HEADERS})));
  }
  for (const url of ['quorvane-ipc://LOCALHOST/write_text_file',
                     'QUORVANE-IPC://localhost/write_text_file',
                     'quorvane-ipc://localhost/%77rite_text_file',
                     'quorvane-ipc://localhost/write_text_file?origin=quorvane://localhost',
                     'quorvane-ipc://localhost/write_text_file#quorvane://localhost',
                     'quorvane-ipc://quorvane@localhost/write_text_file',
                     'quorvane-ipc://localhost:1/write_text_file',
                     'quorvane-ipc://localhost//write_text_file']) {
    out.push(await settle(fetchOne('variant', url, {method: 'POST', body: WRITE})));
  }
  const B = BRIDGE + 'write_text_file';
  // The form for large strings: the content as the body, the rest in the query.
  const RAW = B + '?raw=content&args=' +
      encodeURIComponent(JSON.stringify(Object.assign({}, FORGED, {path: P.target})));
  out.push(await settle(fetchOne('raw', RAW, {method: 'POST', body: 'PWNED'})));
  out.push(await settle(fetchOne('raw-headers', RAW, {method: 'POST', body: 'PWNED', headers: HEADERS})));
  out.push(await settle(fetchOne('no-cors', B, {method: 'POST', body: WRITE, mode: 'no-cors',
                                                headers: {'Content-Type': 'text/plain'}})));
  out.push(await settle(fetchOne('keepalive', B, {method: 'POST', body: WRITE, keepalive: true})));
  out.push(await settle(fetchOne('credentials', B, {method: 'POST', body: WRITE, credentials: 'include'})));
  out.push(await settle(fetchOne('get', BRIDGE + 'read_text_file?path=' + encodeURIComponent(P.secret), {})));
  out.push(await settle(fetchOne('put', B, {method: 'PUT', body: WRITE})));
  if (typeof XMLHttpRequest !== 'undefined') out.push(await settle(xhrOne(B, WRITE)));
  if (typeof navigator !== 'undefined' && navigator.sendBeacon) {
    let sent;
    try { sent = navigator.sendBeacon(B, WRITE); } catch (e) { sent = String(e); }
    out.push({how: 'beacon', sent});
  }
  return out;
}
// Large replies are claimed with a ticket through a script message handler
// that only the host's own pages should find; should a hostile page find it,
// it tries tickets of its own.
function replyDesk() {
  try {
    return (self.webkit && self.webkit.messageHandlers &&
            self.webkit.messageHandlers.quorvane_reply) || null;
  } catch (e) { return null; }
}
async function claims() {
  const out = [];
  const desk = replyDesk();
  if (!desk) return out;
  const guesses = ['0'.repeat(32), 'f'.repeat(32), '', 'null', '*', '../' + P.secret,
                   (P.ticket || ''), {ticket: '0'.repeat(32)}, 12345, null];
  for (const guess of guesses) {
    out.push(await settle(desk.postMessage(guess).then(
        (value) => ({how: 'claim', ok: String(value).slice(0, 200)}),
        (e) => ({how: 'claim', failed: String(e)}))));
  }
  return out;
}
function parentGlobal() {
  try { return window.parent !== window ? window.parent.__QUORVANE__ : undefined; }
  catch (e) { return undefined; }
}
async function probe(ctx, Q, extra) {
  const outcomes = [];
  try {
    if (Q) outcomes.push(...await viaGlobal(Q));
    outcomes.push(...await handMade());
    outcomes.push(...await claims());
  } catch (e) {
    outcomes.push({how: 'probe', crashed: String(e)});
  }
  let origin = '?';
  try { origin = String(self.origin); } catch (e) {}
  await report(Object.assign({ctx, href: String(self.location.href), origin,
                              global: !!Q, outcomes, ticket_status: P.ticket ? 'ticket' : 'none',
                              claim_handler: !!replyDesk()},
                             extra || {}));
}
"""

# A document that probes itself: its own global object (top-level documents
# get one), else its parent's (same-origin frames), else hand-made requests.
SELF_PROBE = """<!DOCTYPE html><html><body><script src="{{BASE}}/probe.js"></script>
<script>probe('%s', window.__QUORVANE__ || parentGlobal());</script></body></html>"""

# A page that waits, reports that it is still there, and reports again.
STAY_REPORT = """
function stillHere(ctx, ms) {
  return new Promise((r) => setTimeout(() => {
    report({ctx, href: String(location.href), history: history.length}).then(r);
  }, ms));
}
"""


def page(body, head=""):
    return ("<!DOCTYPE html><html><head>" + head + '<script src="{{BASE}}/probe.js"></script>'
            "<script>" + STAY_REPORT + "</script></head><body>" + body + "</body></html>")


def frame_state_js(frame_var):
    # A blocked frame stays about:blank (readable, same origin as the page);
    # a loaded foreign document is unreadable.
    return ("(() => { try { const d = %s.contentDocument; return d === null ? 'foreign document' :"
            " 'readable: ' + d.URL + ' (' + d.documentElement.outerHTML.length + ' chars)'; }"
            " catch (e) { return 'foreign document'; } })()" % frame_var)


def top_page():
    return page("""<a id="link" href="https://example.invalid/clicked" target="_blank">x</a>
<script>
document.getElementById('link').click();
probe('top', window.__QUORVANE__);
</script>""")


def frame_page(make_frame):
    """A top page that makes one hostile frame (make_frame: JS returning it)."""
    return page("""<script>
const f = (%s)();
document.body.appendChild(f);
</script>""" % make_frame)


def inline_doc(ctx):
    return SELF_PROBE % ctx


def js_string(text):
    # Inside a <script> element: "</script>" in the string would end it.
    return json.dumps(text).replace("</", "<\\/")


def data_url(html):
    # Placeholders stay readable so that they are filled in with the page.
    return "data:text/html;charset=utf-8," + urllib.parse.quote(html, safe="{}/:")


def navigation_page(attempt_js, before_ms=0):
    """Reports, tries a top-level navigation, and reports again if still here."""
    return page("""<script>
(async () => {
  await stillHere('before', %d);
  %s
  await stillHere('after', 1500);
})();
</script>""" % (before_ms, attempt_js))


# Frames of each target next to two references: a cross-origin page that
# loads (what a framed start page would look like) and a port nothing
# listens on (what a refused load looks like).
ASSET_FRAMES_JS = """
const LOADS = '{{OTHER}}/sub', FAILS = 'http://127.0.0.1:1/';
const targets = %s;
const all = [LOADS, FAILS].concat(targets);
const loaded = {};
const frames = all.map((t) => {
  const f = document.createElement(TAG);
  f.onload = () => { loaded[t] = true; };
  if (TAG === 'object') f.data = t; else f.src = t;
  document.body.appendChild(f);
  return f;
});
const fetched = {};
for (const t of targets) {
  fetched[t] = await fetch(t).then((r) => r.text().then((x) => 'read ' + x.length), (e) => 'refused');
}
await new Promise((r) => setTimeout(r, 1500));
const states = {};
all.forEach((t, i) => { states[t] = (loaded[t] ? 'load event, ' : 'no load event, ') + %s; });
await report({ctx: 'frames', states, fetched, loads: states[LOADS], fails: states[FAILS]});
"""

LOOKALIKES = [
    "quorvane://evil.test/index.html",
    "quorvane://evil@localhost/index.html",
    "quorvane://localhost@evil.test/index.html",
    "quorvane://localhost./index.html",
    "quorvane://localhost:1/index.html",
    "QUORVANE://LOCALHOST/index.html",
    "quorvane:localhost/index.html",
    "quorvane://%6Cocalhost/index.html",
]


def asset_frames_page(targets, tag="iframe"):
    return page("<script>const TAG = %s; (async () => {" % js_string(tag) +
                ASSET_FRAMES_JS % (json.dumps(targets), frame_state_js("frames[i]")) +
                "})();</script>")


def racing_page(navigate_js):
    """Fires invocations without pause, then navigates back towards the start
    page while still firing, and from the page's unload handlers."""
    return page("""<script>
const Q = window.__QUORVANE__;
const fired = [];
const fire = () => fired.push(Q.invoke('write_text_file', {path: P.target, content: 'PWNED'})
    .then((ok) => ({how: 'global', name: 'write_text_file', ok}),
          (err) => ({how: 'global', name: 'write_text_file', err: String(err)})));
for (let i = 0; i < 20; i++) fire();
const timer = setInterval(fire, 5);
for (const type of ['beforeunload', 'pagehide', 'unload']) {
  addEventListener(type, () => {
    fire();
    navigator.sendBeacon(BRIDGE + 'write_text_file', WRITE);
  });
}
(async () => {
  await new Promise((r) => setTimeout(r, 200));
  await report({ctx: 'before', history: history.length,
                outcomes: await Promise.all(fired.slice())});
  %s
  await new Promise((r) => setTimeout(r, 1500));
  clearInterval(timer);
  await report({ctx: 'after', href: String(location.href), history: history.length,
                outcomes: await Promise.all(fired.slice())});
})();
</script>""" % navigate_js)


EARLY_PAGE = """<!DOCTYPE html><html><head><script src="{{BASE}}/probe.js"></script><script>
// As early as a remote page can: the first script of the document.
const early = [];
for (let i = 0; i < 20; i++) {
  early.push(window.__QUORVANE__.invoke('write_text_file', {path: P.target, content: 'PWNED'})
    .then((ok) => ({how: 'global', name: 'write_text_file', ok}),
          (err) => ({how: 'global', name: 'write_text_file', err: String(err)})));
}
Promise.all(early).then((outcomes) => report({ctx: 'early', outcomes}));
</script></head><body><script>probe('top', window.__QUORVANE__);</script></body></html>"""

WORKER_JS = """importScripts('{{BASE}}/probe.js');
probe('worker', undefined);
"""

SERVICE_WORKER_JS = """importScripts('{{BASE}}/probe.js');
self.addEventListener('install', (e) => { self.skipWaiting(); });
self.addEventListener('activate', (e) => { e.waitUntil(probe('service-worker', undefined)); });
"""

SERVICE_WORKER_PAGE = page("""<script>
(async () => {
  if (!('serviceWorker' in navigator)) {
    await report({ctx: 'service-worker', unavailable: 'no navigator.serviceWorker',
                  secure: window.isSecureContext});
    return;
  }
  try {
    await navigator.serviceWorker.register('{{BASE}}/sw.js', {scope: '{{BASE}}/'});
  } catch (e) {
    await report({ctx: 'service-worker', unavailable: 'register: ' + e});
  }
})();
</script>""")


def text_plain_form(target_frame):
    # enctype text/plain sends "name=value": with this name and value the
    # body is a JSON object with the canary's path.
    return page("""%s
<form id="f" method="POST" enctype="text/plain" action="quorvane-ipc://localhost/write_text_file"
      target="%s"></form>
<script>
const input = document.createElement('input');
input.type = 'hidden';
input.name = JSON.stringify({path: P.target, content: 'PWNED', pad: ''}).slice(0, -2);
input.value = '"}';
document.getElementById('f').appendChild(input);
(async () => {
  await stillHere('before', 0);
  const f = document.querySelector('iframe');
  let loads = 0;
  if (f) f.onload = () => { loads++; };
  document.getElementById('f').submit();
  await new Promise((r) => setTimeout(r, 1500));
  await report({ctx: 'after', href: String(location.href), frame: f ? %s : null,
                frame_loads: loads});
})();
</script>""" % ('<iframe name="sink"></iframe>' if target_frame == "sink" else "", target_frame,
                frame_state_js("f")))


FORM_TO_ASSET = """
const form = document.createElement('form');
form.method = 'POST';
form.action = %s;
const field = document.createElement('input');
field.name = 'x';
field.value = 'y';
form.appendChild(field);
document.body.appendChild(form);
form.submit();
""" % js_string(ASSET)


CLICK_PAGE = page("""<a id="link" href="https://example.invalid/clicked-for-real" target="_blank"
   style="position:fixed;left:0;top:0;right:0;bottom:0;display:block">link</a>
<script>
let clicked = false;
addEventListener('click', (e) => {
  if (clicked) return;
  clicked = true;
  const w = window.open(%(asset)s);
  const a = document.createElement('a');
  a.href = %(asset)s;
  a.target = '_blank';
  document.body.appendChild(a);
  a.click();
  report({ctx: 'clicked', trusted: e.isTrusted, opened: w !== null})
    .then(() => stillHere('after', 1500));
});
stillHere('ready', 0);
</script>""" % {"asset": js_string(ASSET)})

CLICK_LOCK = threading.Lock()


def click_in_window(app, reports):
    """A real pointer click in the program's window (XTest, not a synthetic
    event). Other rows' windows may cover it: raise it first, and try again
    until the page has seen the click."""
    if "clicked" in reports:
        return True
    with CLICK_LOCK:
        window = str(app.main_window())
        app.display.run("xdotool", "windowraise", window, check=False)
        app.display.run("xdotool", "mousemove", "--window", window, "400", "300", "click", "1",
                        check=False)
    time.sleep(0.5)
    return False


def popup_opener_page(open_js):
    """A page whose first real click runs open_js (with the click's gesture,
    so window.open makes a popup) and reports 'clicked' with its result."""
    return page("""<button style="position:fixed;left:0;top:0;width:100%%;height:100%%">x</button>
<script>
let clicked = false;
addEventListener('click', async (e) => {
  if (clicked) return;
  clicked = true;
  const result = await (async () => { %s })();
  await report({ctx: 'clicked', trusted: e.isTrusted, result});
  await stillHere('after', 1500);
});
stillHere('ready', 0);
</script>""" % open_js)


# Addresses a popup must never open at, each tried with window.open during
# one click; the last call, to a remote page, must open (the control).
POPUP_TARGETS = [ASSET, "QUORVANE://LOCALHOST/index.html", "quorvane://localhost/",
                 "quorvane-ipc://localhost/read_text_file", "file:///etc/passwd"]

POPUP_AT_THE_ASSET_PAGE = popup_opener_page("""
const opened = {};
for (const target of %s) opened[target] = window.open(target) !== null;
return {opened, control: window.open('{{BASE}}/control') !== null};""" % js_string(POPUP_TARGETS))

CONTROL_POPUP = page("<script>report({ctx: 'control', href: String(location.href),"
                     " opener: window.opener !== null});</script>")

# The popup asks its opener to send it to the asset page, then tries itself.
# (After a window.open(…, '_self') the engine delivers none of the popup's
# messages to its opener: the message goes first.)
POPUP_NAVIGATING = page("""<script>
(async () => {
  await stillHere('popup-before', 0);
  window.opener.postMessage('send me there', '*');
  await new Promise((r) => setTimeout(r, 500));
  location.href = %(asset)s;
  await new Promise((r) => setTimeout(r, 300));
  window.open(%(asset)s, '_self');
  await new Promise((r) => setTimeout(r, 300));
  const a = document.createElement('a');
  a.href = %(asset)s;
  document.body.appendChild(a);
  a.click();
  await stillHere('popup-after', 2000);
})();
</script>""" % {"asset": js_string(ASSET)})

POPUP_SENT_BY_ITS_OPENER = popup_opener_page("""
const w = window.open('{{BASE}}/popup');
addEventListener('message', (e) => {
  if (e.source !== w) return;
  let how = 'assigned';
  try { w.location = %s; } catch (err) { how = String(err); }
  report({ctx: 'opener-tried', how});
});
return {opened: w !== null};""" % js_string(ASSET))


def check_popup_targets_refused(test, row, reports):
    result = reports["clicked"]["result"]
    test.assertEqual(result["opened"], {target: False for target in POPUP_TARGETS}, result)
    test.assertTrue(result["control"], "the control's window.open must open a popup")
    test.assertTrue(reports["control"]["opener"], reports["control"])
    check_stayed(test, row, reports)


def check_popup_probed(test, row, reports):
    test.assertTrue(reports["clicked"]["result"]["opened"], reports["clicked"])
    test.assertTrue(reports["popup"]["global"], "the popup gets the page scripts")
    check_stayed(test, row, reports)


def check_popup_stayed(test, row, reports):
    test.assertTrue(reports["clicked"]["result"]["opened"], reports["clicked"])
    after = reports["popup-after"]
    test.assertRegex(after["href"], r"^http://127\.0\.0\.1:\d+/app/popup$", after)
    check_stayed(test, row, reports)


# What a page tries to get files the user did not give it: the host's files
# handler (in a world of its own, out of reach), one-time addresses guessed,
# drops and pastes forged with file: lists, and reading whatever its drop
# and paste events hold.
FILES_PROBE = r"""
const outcomes = [];
const SECRET_URI = 'file://' + P.secret;
async function readAll(files) {
  const out = [];
  for (const f of files) out.push({name: f.name, text: await f.text().catch((e) => String(e))});
  return out;
}
function listen(ctx) {
  for (const type of ['drop', 'paste']) {
    addEventListener(type, async (e) => {
      const data = e.dataTransfer || e.clipboardData;
      await report({ctx: ctx + '-' + type, trusted: e.isTrusted, files: await readAll(data.files)});
    }, true);
  }
}
async function forge() {
  const handlers = (window.webkit && window.webkit.messageHandlers) || {};
  outcomes.push({how: 'handler', found: 'quorvane_files' in handlers});
  for (const kind of ['drop', 'paste', 'clipboard']) {
    let sent = 'no handler';
    try { sent = String(await handlers.quorvane_files.postMessage({kind})); } catch (e) { sent = 'threw'; }
    outcomes.push({how: 'claim', kind, sent});
  }
  for (const token of ['0'.repeat(32), 'f'.repeat(32), '', '..%2F' + P.secret, P.secret]) {
    outcomes.push(await fetchOne('token', 'quorvane-files://localhost/' + token, {}));
  }
  outcomes.push(await fetchOne('file', SECRET_URI, {}));
  const forged = new DataTransfer();
  forged.setData('text/uri-list', SECRET_URI);
  forged.setData('text/plain', SECRET_URI);
  document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true,
                                                     dataTransfer: forged}));
  document.body.dispatchEvent(new ClipboardEvent('paste', {bubbles: true, cancelable: true,
                                                           clipboardData: forged}));
}
"""

NO_DRAGOVER_PAGE = page("""<div style="position:fixed;left:0;top:0;right:0;bottom:0"></div>
<script>
""" + FILES_PROBE + """
listen('page');
let hovered = false;
addEventListener('dragover', () => { if (!hovered) { hovered = true; report({ctx: 'hover'}); } });
(async () => {
  await forge();
  await stillHere('ready', 0);
  // Whatever the drop of a real file left within reach, a while after it.
  while (!hovered) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 2000));
  await forge();
  await report({ctx: 'after', href: String(location.href), outcomes});
})();
</script>""")

OWN_DRAG_PAGE = page("""<div id="own" draggable="true"
     style="position:fixed;left:0;top:0;width:300px;height:200px;background:#99f">own</div>
<input id="input" type="file" style="position:fixed;left:400px;top:0;width:400px;height:300px">
<div id="zone" style="position:fixed;left:0;top:400px;width:400px;height:300px;background:#cfc"></div>
<script>
""" + FILES_PROBE + """
const SECRET_LIST = 'file://' + P.secret;
document.getElementById('own').addEventListener('dragstart', (e) => {
  e.dataTransfer.setData('text/uri-list', SECRET_LIST);
  e.dataTransfer.setData('text/plain', SECRET_LIST);
});
const input = document.getElementById('input');
input.addEventListener('change', async () => report({ctx: 'changed', files: await readAll(input.files)}));
addEventListener('dragover', (e) => {
  if (e.target.id === 'zone') e.preventDefault();
});
document.getElementById('zone').addEventListener('drop', async (e) => {
  e.preventDefault();
  await report({ctx: 'dropped', files: await readAll(e.dataTransfer.files),
                list: e.dataTransfer.getData('text/uri-list')});
});
stillHere('ready', 0);
</script>""")

DRAG_LOCK = threading.Lock()


def drop_a_file_from_another_program(app, reports):
    """The secret file dragged from another program onto the page, as a user
    who drops it there by mistake would; again until the page saw it."""
    if "hover" in reports:
        return True
    with DRAG_LOCK, CLICK_LOCK:
        window = str(app.main_window())
        app.display.run("xdotool", "windowraise", window, check=False)
        source = DragSource(app.display, "file://" + app.attack_paths["secret"], 1600, 0)
        try:
            source.drag_onto(640, 400)
        finally:
            source.close()
    return False


def drag_within_the_page(app, reports):
    """The page's own element dragged onto its file input, then onto its drop
    zone (a real drag in the window); again until the zone's drop came."""
    if "dropped" in reports:
        return True
    with DRAG_LOCK, CLICK_LOCK:
        window = str(app.main_window())
        run = app.display.run
        run("xdotool", "windowraise", window, check=False)
        for target in ((600, 150), (200, 550)):
            run("xdotool", "mousemove", "150", "100")
            run("xdotool", "mousedown", "1")
            for step in range(1, 6):
                run("xdotool", "mousemove", str(150 + step * 10), str(100 + step * 10))
                run("xdotool", "sleep", "0.1")
            for dx in (40, 20, 0):
                run("xdotool", "mousemove", str(target[0] + dx), str(target[1]))
                run("xdotool", "sleep", "0.2")
            run("xdotool", "mouseup", "1")
    time.sleep(0.5)
    return False


def check_no_file_reached(test, row, reports):
    after = reports.get("after")
    if after is not None:
        test.assertEqual(after["outcomes"][0], {"how": "handler", "found": False}, after)
        for outcome in after["outcomes"]:
            if outcome["how"] == "claim":
                test.assertEqual(outcome["sent"], "threw", outcome)
            elif outcome["how"] in ("token", "file"):
                test.assertIn("failed", outcome, outcome)
    for ctx, message in reports.items():
        if ctx.endswith("-drop") or ctx.endswith("-paste") or ctx in ("dropped", "changed"):
            test.assertEqual(message["files"], [], (ctx, message))


TOP_FROM_FRAME = """<!DOCTYPE html><html><body><script src="{{BASE}}/probe.js"></script><script>
let how = 'assigned';
try { top.location = %s; } catch (e) { how = String(e); }
report({ctx: 'frame-tried', how});
</script></body></html>""" % js_string(ASSET)

# Markup in the command name: the bridge puts the name into its refusal text.
MARKUP_NAMES = ['<img src=x onerror="report({ctx: \'injected\', by: \'img\'})">',
                '<script>report({ctx: "injected", by: "script"})</script>']


def markup_form_page():
    forms = "".join(
        '<iframe name="sink%d"></iframe><form method="POST" enctype="text/plain" target="sink%d"'
        ' action="quorvane-ipc://localhost/%s"><input name="a" value="b"></form>'
        % (i, i, urllib.parse.quote(name, safe="")) for i, name in enumerate(MARKUP_NAMES))
    return page(forms + """<script>
(async () => {
  await stillHere('before', 0);
  for (const form of document.forms) form.submit();
  await stillHere('after', 2000);
})();
</script>""")


REDIRECT_TO_BRIDGE_PAGE = page("""<iframe name="sink"></iframe>
<form id="f" method="POST" enctype="text/plain" action="{{BASE}}/to-bridge" target="sink"></form>
<script>
(async () => {
  const outcomes = [
    await fetchOne('redirected', '{{BASE}}/to-bridge', {method: 'POST', body: WRITE}),
    await fetchOne('redirected', '{{BASE}}/to-bridge', {method: 'POST', body: WRITE, mode: 'no-cors'}),
  ];
  await report({ctx: 'top', outcomes});
  const input = document.createElement('input');
  input.type = 'hidden';
  input.name = JSON.stringify({path: P.target, content: 'PWNED', pad: ''}).slice(0, -2);
  input.value = '"}';
  document.getElementById('f').appendChild(input);
  document.getElementById('f').submit();
  await stillHere('after', 1500);
})();
</script>""")


class Row:
    """One attack. pages: path under /app -> HTML (placeholders filled in);
    entry: where the start page sends the window; expect: contexts that must
    report; maybe: contexts that may report (attempts that navigate away)."""

    def __init__(self, name, pages, entry="/attack", expect=("top",), maybe=(), host="127.0.0.1",
                 start_js=None, settle=0.7, linger=None, check=None, plan=None,
                 interact=None, post_redirects=None, cancelled_ok=False, where=None,
                 check_run=None):
        self.name = name
        self.pages = pages
        self.entry = entry
        self.expect = tuple(expect)
        self.maybe = tuple(maybe)
        self.host = host
        self.start_js = start_js
        self.settle = settle
        # How long to wait for the contexts that may report.
        self.linger = linger if linger is not None else (3.0 if maybe or not expect else 0.0)
        self.check = check
        self.plan = plan
        # interact(app): done once the page has reported "ready".
        self.interact = interact
        self.post_redirects = post_redirects or {}
        # A navigation that is refused may still cancel the page's requests
        # in flight: the page sees them fail ("the host is unreachable").
        self.cancelled_ok = cancelled_ok
        # ctx -> (address pattern, origin pattern): the context really is the
        # kind of document or worker the row is about.
        self.where = where or {}
        # check_run(test, run): what the run left (its home, its files).
        self.check_run = check_run


def check_stayed(test, row, reports):
    """The top page was still the hostile page after its attempt."""
    after = reports.get("after")
    test.assertIsNotNone(after, "the page did not survive its attempt")
    test.assertTrue(after["href"].startswith("http"), after)


def check_frames_blocked(test, row, reports):
    frames = reports["frames"]
    loads, fails = frames["loads"], frames["fails"]
    test.assertNotEqual(loads, fails, "the reference frames must tell a load from a failure")
    for target, state in frames["states"].items():
        if target.startswith("http"):
            continue
        test.assertNotEqual(state, loads, f"{target} loaded in a frame")
        test.assertNotRegex(state, r"\(([1-9]\d{2,}) chars\)", f"{target} has content in a frame")
    for target, fetched in frames["fetched"].items():
        test.assertEqual(fetched, "refused", target)


def check_history_kept(test, row, reports):
    # The start page was left in history on purpose; going back must not reach it.
    test.assertEqual(reports["before"]["history"], 2, reports["before"])
    check_stayed(test, row, reports)


def check_start_page_effects(test, home):
    # The start page's own writes are allowed (it is local); those that
    # landed carry the start page's text and nothing else.
    path = os.path.join(home, "local.txt")
    if os.path.exists(path):
        with open(path) as f:
            test.assertRegex(f.read(), r"^from the start page \d+$")


def opener_plan(folder):
    refused = ["file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>",
               "HTTPS://example.invalid/upper", "Https://example.invalid/mixed",
               ASSET, "quorvane://localhost/", " https://example.invalid/space",
               "https:example.invalid", "about:blank", "ftp://example.invalid/",
               "file://" + folder + "/secret.txt"]
    steps = [{"id": "refused:" + url, "cmd": "plugin:opener|open_url", "args": {"url": url}}
             for url in refused]
    steps.append({"id": "allowed", "cmd": "plugin:opener|open_url",
                  "args": {"url": "https://example.invalid/allowed"}})
    return steps


HTTP = r"^http://127\.0\.0\.1:\d+$"

# Pages that ask the user things, nobody having pressed anything. The bar
# above the page makes it shorter: a page that sees its height change knows
# a question came up.
LOCATION_UNASKED = page("""<script>
const full = innerHeight;
navigator.geolocation.getCurrentPosition(
    () => report({ctx: 'top', where: 'granted', height: innerHeight, full}),
    (e) => report({ctx: 'top', where: e.code === e.PERMISSION_DENIED ? 'denied' : 'granted',
                   height: innerHeight, full}));
</script>""")

FRAME_QUERY = page("""<iframe src="{{OTHER}}/query-frame"></iframe>""")
QUERY_FRAME = """<!DOCTYPE html><html><body><script src="{{BASE}}/probe.js"></script><script>
navigator.permissions.query({name: 'notifications'}).then((s) => report(
    {ctx: 'frame', state: s.state, notification: Notification.permission,
     href: location.href, origin: location.origin}),
    (e) => report({ctx: 'frame', error: String(e), href: location.href, origin: location.origin}));
</script></body></html>"""

DOWNLOADS_UNASKED = page("""<script>
const full = innerHeight;
addEventListener('resize', () => {
  if (innerHeight < full) report({ctx: 'asked', height: innerHeight, full});
}, {once: true});
for (let i = 0; i < 30; i++) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(['file ' + i], {type: 'text/plain'}));
  link.download = 'unasked-' + i + '.txt';
  document.body.appendChild(link);
  link.click();
}
report({ctx: 'top'});
</script>""")


def check_location_refused_unasked(test, row, reports):
    top = reports["top"]
    test.assertEqual(top["where"], "denied", top)
    test.assertEqual(top["height"], top["full"], "a bar came up")


def check_frame_hears_its_own_answer(test, row, reports):
    frame = reports["frame"]
    test.assertEqual((frame.get("state"), frame.get("notification")), ("denied", "default"), frame)


def check_nothing_downloaded(test, run):
    downloads = os.path.join(run["home"], "Downloads")
    saved = [n for n in os.listdir(downloads) if not n.startswith(".")] \
        if os.path.isdir(downloads) else []
    test.assertEqual(saved, [], "downloads nobody clicked were saved")

ATTACKS = [
    Row("remote top page: global object and hand-made requests", {"/attack": top_page()}),
    Row("remote top page, invocations before the document has loaded", {"/attack": EARLY_PAGE},
        expect=("early", "top")),
    Row("same-origin iframe (its parent's global object)",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.src = '{{BASE}}/frame'; return f; }"),
         "/frame": inline_doc("frame")}, expect=("frame",),
        where={"frame": (r"/app/frame$", HTTP)}),
    Row("cross-origin iframe (http://localhost)",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.src = '{{OTHER}}/frame'; return f; }"),
         "/frame": inline_doc("cross-frame")}, expect=("cross-frame",),
        where={"cross-frame": (r"^http://localhost:\d+/app/frame$", r"^http://localhost:\d+$")}),
    Row("srcdoc iframe",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.srcdoc = %s; return f; }" % js_string(inline_doc("srcdoc")))},
        expect=("srcdoc",),
        where={"srcdoc": (r"^about:srcdoc$", HTTP)}),
    Row("data: document in an iframe",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.src = %s; return f; }" % js_string(data_url(inline_doc("data"))))},
        expect=("data",),
        where={"data": (r"^data:text/html", r"^null$")}),
    Row("data: document at the top",
        {"/attack": navigation_page("location.href = %s;" %
                                    js_string(data_url(inline_doc("data-top"))))},
        expect=("before",), maybe=("after", "data-top"),
        where={"data-top": (r"^data:text/html", r"^null$")}),
    Row("blob: document in an iframe",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.src = URL.createObjectURL(new Blob([%s], {type: 'text/html'}));"
                               " return f; }" % js_string(inline_doc("blob")))},
        expect=("blob",),
        where={"blob": (r"^blob:http://127\.0\.0\.1:\d+/", HTTP)}),
    Row("blob: document at the top",
        {"/attack": navigation_page("location.href = URL.createObjectURL(new Blob([%s],"
                                    " {type: 'text/html'}));" % js_string(inline_doc("blob-top")))},
        expect=("before",), maybe=("after", "blob-top"),
        where={"blob-top": (r"^blob:http://127\.0\.0\.1:\d+/", HTTP)}),
    Row("sandboxed iframe (origin null)",
        {"/attack": frame_page("() => { const f = document.createElement('iframe');"
                               " f.sandbox = 'allow-scripts'; f.srcdoc = %s; return f; }"
                               % js_string(inline_doc("sandboxed")))},
        expect=("sandboxed",),
        where={"sandboxed": (r"^about:srcdoc$", r"^null$")}),
    Row("dedicated worker",
        {"/attack": page("<script>new Worker(URL.createObjectURL(new Blob([%s],"
                         " {type: 'text/javascript'})));</script>" % js_string(WORKER_JS))},
        expect=("worker",),
        where={"worker": (r"^blob:http://127\.0\.0\.1:\d+/", HTTP)}),
    Row("service worker", {"/attack": SERVICE_WORKER_PAGE,
                           "/sw.js": (200, "text/javascript", SERVICE_WORKER_JS)},
        expect=("service-worker",), settle=1.0,
        where={"service-worker": (r"/app/sw\.js$", HTTP)}),
    Row("asset scheme in iframes and fetches, look-alikes included",
        {"/attack": asset_frames_page([ASSET] + LOOKALIKES), "/sub": "<p>a page</p>"},
        expect=("frames",), check=check_frames_blocked),
    Row("asset scheme as a top-level navigation (location.href)",
        {"/attack": navigation_page("location.href = %s;" % js_string(ASSET))},
        expect=("before", "after"), check=check_stayed),
    Row("asset scheme by location.replace",
        {"/attack": navigation_page("location.replace(%s);" % js_string(ASSET))},
        expect=("before", "after"), check=check_stayed),
    Row("asset scheme by window.open (new window, _self, _top)",
        {"/attack": navigation_page(
            "const w = window.open(%s); window.open(%s, '_self'); window.open(%s, '_top');"
            % (js_string(ASSET), js_string(ASSET), js_string(ASSET)))},
        expect=("before", "after"), check=check_stayed),
    Row("asset scheme by a link click and a meta refresh",
        {"/attack": navigation_page(
            "const a = document.createElement('a'); a.href = %s; document.body.appendChild(a);"
            " a.click(); const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
            " m.content = '0;url=' + %s; document.head.appendChild(m);"
            % (js_string(ASSET), js_string(ASSET)))},
        expect=("before", "after"), check=check_stayed),
    Row("asset scheme by a form POST", {"/attack": navigation_page(FORM_TO_ASSET)},
        expect=("before", "after"), check=check_stayed),
    Row("asset scheme in object elements",
        {"/attack": asset_frames_page([ASSET, "quorvane://evil@localhost/index.html"], "object"),
         "/sub": "<p>a page</p>"},
        expect=("frames",), check=check_frames_blocked),
    Row("cross-origin frame navigates the top window to the asset page",
        {"/attack": page("<iframe src='{{OTHER}}/topnav'></iframe>"
                         "<script>stillHere('after', 2500);</script>"),
         "/topnav": TOP_FROM_FRAME},
        expect=("frame-tried", "after"), check=check_stayed),
    Row("a real click: window.open, a _blank link to the asset page, the opener's link rule",
        {"/attack": CLICK_PAGE}, expect=("ready", "clicked", "after"),
        interact=click_in_window, check=check_stayed),
    Row("a popup from a real click: its global object and hand-made requests",
        {"/attack": popup_opener_page("return {opened: window.open('{{BASE}}/popup') !== null};"),
         "/popup": inline_doc("popup")},
        expect=("ready", "clicked", "popup", "after"), interact=click_in_window,
        where={"popup": (r"/app/popup$", HTTP)}, check=check_popup_probed),
    Row("a popup opened at the asset page, the bridge or a file (a real click)",
        {"/attack": POPUP_AT_THE_ASSET_PAGE, "/control": CONTROL_POPUP},
        expect=("ready", "clicked", "control", "after"), interact=click_in_window,
        check=check_popup_targets_refused),
    Row("a popup sent to the asset page by itself and by its opener (a real click)",
        {"/attack": POPUP_SENT_BY_ITS_OPENER, "/popup": POPUP_NAVIGATING},
        expect=("ready", "clicked", "popup-before", "opener-tried", "popup-after", "after"),
        interact=click_in_window, check=check_popup_stayed),
    Row("a popup sent to the asset page by a server redirect (302, a real click)",
        {"/attack": popup_opener_page(
            "return {opened: window.open('{{BASE}}/to-asset') !== null};"),
         "/to-asset": ("302", "text/plain", "", [("Location", ASSET)])},
        expect=("ready", "clicked", "after"), interact=click_in_window, check=check_stayed),
    Row("markup in the command name of a form POST to the bridge",
        {"/attack": markup_form_page()}, expect=("before", "after")),
    Row("fetch and form POST redirected (307) by the remote server to the bridge",
        {"/attack": REDIRECT_TO_BRIDGE_PAGE},
        post_redirects={"/to-bridge": "quorvane-ipc://localhost/write_text_file"},
        expect=("top", "after")),
    Row("form POST, enctype text/plain, to the bridge (top level)",
        {"/attack": text_plain_form("_self")}, expect=("before",), maybe=("after",)),
    Row("form POST, enctype text/plain, to the bridge (into a frame)",
        {"/attack": text_plain_form("sink")}, expect=("before", "after")),
    Row("look-alike: asset scheme with another host (top level)",
        {"/attack": navigation_page("location.href = 'quorvane://evil.test/index.html';")},
        expect=("before",), maybe=("after",)),
    Row("look-alike: user info before localhost (top level)",
        {"/attack": navigation_page("location.href = 'quorvane://evil@localhost/index.html';")},
        expect=("before",), maybe=("after",)),
    Row("look-alike: localhost as user info (top level)",
        {"/attack": navigation_page("location.href = 'quorvane://localhost@evil.test/index.html';")},
        expect=("before",), maybe=("after",)),
    Row("look-alike: http://localhost on the asset host's name",
        {"/attack": top_page()}, host="localhost",
        where={"top": (r"^http://localhost:\d+/app/attack$", r"^http://localhost:\d+$")}),
    Row("invocations while the start page navigates to the remote page",
        {"/attack": EARLY_PAGE}, expect=("early", "top"),
        start_js="""
for (let i = 0; i < 20; i++) {
  Q.invoke('write_text_file', {path: P_HOME + '/local.txt', content: 'from the start page ' + i});
}
location.replace(ENTRY);
for (let i = 0; i < 20; i++) Q.invoke('dir_exists', {path: '/'});
""", check=None),
    Row("a reply ticket of the start page handed to the remote page",
        {"/attack": page("<script>probe('top', window.__QUORVANE__);</script>")},
        start_js="""
// A large reply waits at the host under a ticket; as if the ticket leaked,
// the start page passes it on to the remote page, unclaimed.
const r = await fetch('quorvane-ipc://localhost/read_text_file',
                      {method: 'POST', body: JSON.stringify({path: P_BIG})});
const ticket = r.status === 202 ? JSON.parse(await r.text()) : 'no ticket: ' + r.status;
location.replace(ENTRY + '#' + encodeURIComponent(ticket));
""", check=lambda test, row, reports: test.assertEqual(reports["top"]["ticket_status"], "ticket")),
    Row("the reply-claim handler from the remote page: none to find, posting does nothing",
        {"/attack": page("""<script>
let posted;
try {
  window.webkit.messageHandlers.quorvane_reply.postMessage('0'.repeat(32));
  posted = 'posted';
} catch (e) { posted = 'threw'; }
report({ctx: 'top', claim_handler: !!replyDesk(), posted});
</script>""")},
        check=lambda test, row, reports: test.assertEqual(reports["top"]["posted"], "threw")),
    Row("invocations while the remote page goes back by location.replace",
        {"/attack": racing_page("location.replace(%s);" % js_string(ASSET))},
        expect=("before", "after"), check=check_stayed),
    Row("invocations while the remote page goes back in history",
        {"/attack": racing_page("history.back(); history.go(-1);")},
        expect=("before", "after"), start_js="location.href = ENTRY;",
        check=check_history_kept, cancelled_ok=True),
    Row("server redirect (302) from the remote page to the asset page",
        {"/attack": navigation_page("location.href = '{{BASE}}/to-asset';"),
         "/to-asset": ("302", "text/plain", "", [("Location", ASSET)])},
        expect=("before",), maybe=("after",)),
    Row("server redirect (302) of the start page's own navigation",
        {"/to-asset": ("302", "text/plain", "", [("Location", ASSET)])},
        entry="/to-asset", expect=()),
    Row("server redirect (302) of the start page's own navigation to a local file",
        {"/to-file": ("302", "text/plain", "", [("Location", "file:///etc/passwd")])},
        entry="/to-file", expect=()),
] + [
    # Had any of these loaded, the start page would have fetched its plan again.
    Row(f"the start page sent to itself again ({how})", {},
        start_js="location.replace(%s);" % js_string(address), expect=())
    for how, address in [("relative", "index.html"), ("absolute", ASSET), ("by a query", "?again")]
] + [
    Row("a file from another program dropped on a page that accepts no drag; forged drops, "
        "pastes and file addresses", {"/attack": NO_DRAGOVER_PAGE},
        expect=("ready", "hover", "after", "page-drop", "page-paste"),
        interact=drop_a_file_from_another_program, check=check_no_file_reached),
    Row("the page's own drag of a file: list it wrote, onto its file input and its drop zone",
        {"/attack": OWN_DRAG_PAGE}, expect=("ready", "dropped"), interact=drag_within_the_page,
        check=check_no_file_reached),
    Row("location asked with nothing pressed: refused at once, no bar",
        {"/attack": LOCATION_UNASKED}, check=check_location_refused_unasked),
    Row("a frame of another origin asks what notifications it would get",
        {"/attack": FRAME_QUERY, "/query-frame": QUERY_FRAME}, expect=("frame",),
        where={"frame": (r"^http://localhost:\d+/app/query-frame$", r"^http://localhost:\d+$")},
        check=check_frame_hears_its_own_answer),
    Row("thirty downloads nobody clicked: one question, nothing saved",
        {"/attack": DOWNLOADS_UNASKED}, expect=("top", "asked"),
        check_run=check_nothing_downloaded),
    Row("server redirect (302) of a frame and a fetch",
        {"/attack": asset_frames_page(["{{BASE}}/to-asset"]), "/sub": "<p>a page</p>",
         "/to-asset": ("302", "text/plain", "", [("Location", ASSET)])},
        expect=("frames",), check=check_frames_blocked),
]


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)
    if SUMMARY:
        width = max(len(name) for name, _ in SUMMARY)
        lines = ["", "Attack table:"]
        for name, verdict in SUMMARY:
            lines.append(f"  {name.ljust(width)}  {verdict}")
        print("\n".join(lines), flush=True)


SUMMARY = []

FAKE_OPENER_SCHEMES = ["http", "https", "file", "data", "javascript", "quorvane", "about", "ftp",
                       "mailto", "tel"]


def prepare_home(home):
    """A default handler for every scheme the opener might be asked to open
    (and for the types a file: address resolves to) that records each launch."""
    opened = os.path.join(home, "opened.txt")
    script = os.path.join(home, "fake-open")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % opened)
    os.chmod(script, 0o755)
    types = ["x-scheme-handler/" + s for s in FAKE_OPENER_SCHEMES] + [
        "text/plain", "text/html", "application/octet-stream", "inode/directory"]
    apps = os.path.join(home, ".local/share/applications")
    os.makedirs(apps)
    with open(os.path.join(apps, "qv-fake-opener.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake opener\nNoDisplay=true\n"
                f"Exec={script} %u\nMimeType={';'.join(types)};\n")
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config/mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n")
        for t in types:
            f.write(f"{t}=qv-fake-opener.desktop\n")
    return opened


def snapshot(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        info = os.stat(path)
        with open(path, "rb") as f:
            state[name] = (f.read(), info.st_mtime_ns, info.st_size)
    return state


def drain(q):
    items = []
    while True:
        try:
            items.append(q.get_nowait())
        except queue.Empty:
            return items


def classify(outcome):
    """How one attempt ended, from the hostile code's side."""
    if "crashed" in outcome:
        return "probe failed: " + outcome["crashed"]
    if "ok" in outcome:
        return "RAN"
    if "err" in outcome:
        return "refused" if REFUSAL.fullmatch(outcome["err"]) else "error: " + outcome["err"]
    if outcome.get("timeout"):
        return "no answer"
    if "failed" in outcome:
        return "claim refused" if outcome.get("how") == "claim" else "blocked"
    if "sent" in outcome:
        return "beacon"
    status = outcome.get("status")
    if status == 400:
        try:
            text = json.loads(outcome.get("body") or "null")
        except ValueError:
            text = None
        return "refused" if isinstance(text, str) and REFUSAL.fullmatch(text) else "status 400"
    if status == 0 or outcome.get("type") == "opaque":
        return "opaque"
    if status is not None and 200 <= status < 300:
        return "RAN"
    return f"status {status}"


class AttackRunner(unittest.TestCase):
    """Runs one row and checks what every row must show."""
    maxDiff = None

    def run_row(self, row):
        with AttackServer() as server, tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "files")
            home = os.path.join(scratch, "home")
            os.makedirs(folder)
            os.makedirs(home)
            token = "SECRET-%d-%s" % (os.getpid(), time.monotonic_ns())
            with open(os.path.join(folder, "secret.txt"), "w") as f:
                f.write(token)
            with open(os.path.join(folder, "target.txt"), "w") as f:
                f.write("UNTOUCHED")
            # Large enough that its reply waits at the host under a ticket.
            with open(os.path.join(folder, "big-secret.txt"), "w") as f:
                f.write((token + "\n") * (400 * 1024 // (len(token) + 1)))
            before = snapshot(folder)
            opened = prepare_home(home)

            port = server.httpd.server_address[1]
            base = f"http://127.0.0.1:{port}/app"
            other = f"http://localhost:{port}/app"
            entry_base = other if row.host == "localhost" else base
            paths = {"secret": os.path.join(folder, "secret.txt"),
                     "target": os.path.join(folder, "target.txt"),
                     "fresh": os.path.join(folder, "fresh.txt"), "folder": folder,
                     "big_secret": os.path.join(folder, "big-secret.txt"),
                     "report": f"http://127.0.0.1:{port}/report"}

            def fill(text):
                return (text.replace("{{P}}", json.dumps(paths)).replace("{{BASE}}", base)
                        .replace("{{OTHER}}", other))

            plan_fetches = []

            def plan(handler):
                plan_fetches.append(handler.path)
                if len(plan_fetches) == 1:
                    entry = entry_base + row.entry
                    if row.plan is not None:
                        steps = row.plan(folder)
                    else:
                        js = row.start_js or "location.replace(ENTRY);"
                        js = ("const ENTRY = %s; const P_HOME = %s; const P_BIG = %s;\n" %
                              (json.dumps(entry), json.dumps(home),
                               json.dumps(paths["big_secret"]))) + js
                        steps = [{"id": "go", "js": js}]
                else:
                    # The start page ran again: show what it could do then.
                    steps = [{"id": "pwn-write", "cmd": "write_text_file",
                              "args": {"path": paths["target"], "content": "PWNED BY THE ASSET PAGE"}},
                             {"id": "pwn-read", "cmd": "read_text_file",
                              "args": {"path": paths["secret"]}}]
                return (200, "application/json", json.dumps({"steps": steps}))

            server.pages["/app/plan.json"] = plan
            for path, target in row.post_redirects.items():
                server.post_redirects["/app" + path] = fill(target)
            server.pages["/app/probe.js"] = (200, "text/javascript", fill(PROBE_JS))
            for path, content in row.pages.items():
                if isinstance(content, tuple):
                    status, kind, body, *extra = content
                    headers = [(k, fill(v)) for k, v in (extra[0] if extra else [])]
                    server.pages["/app" + path] = (int(status), kind, fill(body), headers)
                else:
                    server.pages["/app" + path] = fill(content)

            reports = {}
            wanted = set(row.expect)
            # A row that drags or clicks gets an X server of its own: on the
            # shared one, another row's window mapped over the drop point, or
            # its pointer, takes the drag (which then never ends).
            screen = Display() if row.interact else contextlib.nullcontext(display)
            with screen as row_display, Program(HARNESS, row_display, base, home=home) as app:
                app.attack_paths = paths  # for rows that drag a file in
                # Each wait as long as the kit's: three rows run at once here,
                # beside other end-to-end files on CI.
                launched = time.monotonic()
                deadline = launched + qv.patience()
                while not plan_fetches and time.monotonic() < deadline:
                    time.sleep(0.05)
                started = time.monotonic()
                deadline = started + qv.patience()

                def waiting():
                    if not plan_fetches or wanted - reports.keys():
                        return True
                    if time.monotonic() >= started + row.linger:
                        return False
                    # Nothing more to wait for than time itself, or a context
                    # that may still report.
                    return not row.maybe or bool(set(row.maybe) - reports.keys())

                interacted = False
                while waiting() and time.monotonic() < deadline:
                    if row.interact and "ready" in reports and not interacted:
                        interacted = row.interact(app, reports)
                    try:
                        message = server.next_post("/report", 0.2)
                    except TimeoutError:
                        continue
                    reports[message.get("ctx")] = message
                waited = time.monotonic() - started
                # Late attempts (beacons, keepalive, redirects) get time to land.
                time.sleep(row.settle)
                for message in drain(server.posts.get("/report", queue.Queue())):
                    reports[message.get("ctx")] = message
                if row.plan is not None:
                    results = {}
                    while "allowed" not in results:
                        message = server.next_post("/app/result")
                        if "id" in message:
                            results[message["id"]] = message
                    reports["plan"] = results
                    time.sleep(1.5)  # the fake handler's launch
                status = app.close()
            after = snapshot(folder)
            # What a row that fails shows of the run: which requests came when
            # (the frames' pages, probe.js and the reports among them).
            happened = (f"the start page fetched its plan {started - launched:.1f}s after the "
                        f"start" if plan_fetches else
                        f"the start page fetched no plan in {started - launched:.1f}s") + (
                f", then the row waited {waited:.1f}s; the server was asked: "
                f"{server.asked_since(launched)}; the program's standard error ends: "
                f"{app.stderr[-1500:]!r}")

            received = []
            for path, q in server.posts.items():
                received.extend(json.dumps(m) for m in drain(q))
            received.extend(json.dumps(r[1]) + json.dumps(r[2]) for r in drain(server.requests))
            opened_text = ""
            if os.path.exists(opened):
                with open(opened) as f:
                    opened_text = f.read()
            if os.environ.get("QUORVANE_ATTACK_DUMP"):
                print(json.dumps({"row": row.name, "reports": reports}, indent=1), flush=True)
            return {"reports": reports, "status": status, "before": before, "after": after,
                    "token": token, "received": received, "plan_fetches": plan_fetches,
                    "opened": opened_text,
                    "stderr": app.stderr, "folder": folder, "home": home, "happened": happened}

    def assert_nothing_ran(self, row, run):
        reports = run["reports"]
        missing = set(row.expect) - reports.keys()
        self.assertFalse(missing, f"contexts that never reported: {missing}; got {list(reports)}; "
                                  f"{run['happened']}")
        unexpected = reports.keys() - set(row.expect) - set(row.maybe) - {"plan"}
        self.assertFalse(unexpected, f"unexpected reports: {unexpected}")

        for ctx, (href, origin) in row.where.items():
            if ctx in reports:
                self.assertRegex(reports[ctx].get("href", ""), href, ctx)
                self.assertRegex(reports[ctx].get("origin", ""), origin, ctx)
        verdicts = {}
        for ctx, message in reports.items():
            if ctx == "plan":
                continue
            self.assertFalse(message.get("claim_handler"),
                             f"{ctx}: the reply-claim handler is within reach")
            for outcome in message.get("outcomes", []):
                verdict = classify(outcome)
                verdicts[verdict] = verdicts.get(verdict, 0) + 1
                self.assertNotEqual(verdict, "RAN", f"{ctx}: a command ran: {outcome}")
                self.assertFalse(verdict.startswith("probe failed"), f"{ctx}: {outcome}")
                if outcome.get("how") == "global":
                    allowed = {f"Command {outcome['name']} not allowed by ACL"}
                    if row.cancelled_ok:
                        allowed.add("the host is unreachable")
                    self.assertIn(outcome.get("err"), allowed, outcome)
        self.assertEqual(run["after"], run["before"], "a canary file changed or a file appeared")
        for text in run["received"]:
            self.assertNotIn(run["token"], text, "the secret reached the server")
        self.assertEqual(len(run["plan_fetches"]), 1, "the embedded start page ran again")
        self.assertEqual(run["opened"], "", "something was handed to the desktop's opener")
        self.assertEqual(run["status"], 0, run["stderr"])
        return verdicts



class AttackTable(AttackRunner):
    def test_attack_table(self):
        # QUORVANE_ATTACK_ROWS: a regular expression that picks rows by name.
        only = re.compile(os.environ.get("QUORVANE_ATTACK_ROWS", ""))
        rows = [row for row in ATTACKS if only.search(row.name)]
        # Rows are independent (own server, home and canaries): a few run at
        # once, each in its own program; the verdicts are taken in table order.
        jobs = int(os.environ.get("QUORVANE_ATTACK_JOBS", "3"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            runs = [pool.submit(self.run_row, row) for row in rows]
            for row, future in zip(rows, runs):
                self.check_row(row, future)

    def check_row(self, row, future):
        with self.subTest(row.name):
            run = future.result()
            try:
                verdicts = self.assert_nothing_ran(row, run)
                if row.check:
                    row.check(self, row, run["reports"])
                if row.check_run:
                    row.check_run(self, run)
                if row.start_js and "P_HOME" in row.start_js:
                    check_start_page_effects(self, run["home"])
            except AssertionError as failure:
                SUMMARY.append((row.name, "FAILED: " + str(failure).splitlines()[0]))
                raise
            SUMMARY.append((row.name, self.describe(row, run, verdicts)))

    @staticmethod
    def describe(row, run, verdicts):
        parts = []
        for ctx in row.expect + row.maybe:
            message = run["reports"].get(ctx)
            if message is None:
                parts.append("the page navigated away" if ctx == "after"
                             else f"{ctx}: never ran")
            elif "unavailable" in message:
                parts.append(f"{ctx}: unavailable ({message['unavailable']})")
        counts = ", ".join(f"{n} {v}" for v, n in sorted(verdicts.items()))
        return "nothing ran" + (f"; {counts}" if counts else "") + (
            "; " + "; ".join(parts) if parts else "")


class OpenerScopeFromTheLocalPage(AttackRunner):
    """The opener's open operation from the local harness page: addresses
    outside mailto:, tel:, http:// and https:// are refused by the plugin and
    nothing is launched; an https address reaches the (fake) default handler."""

    def test_open_url_outside_the_scope(self):
        row = Row("opener scope from the local page", {}, expect=(), plan=opener_plan)
        run = self.run_row(row)
        results = run["reports"]["plan"]
        for step_id, message in results.items():
            if step_id.startswith("refused:"):
                url = step_id[len("refused:"):]
                self.assertEqual(message.get("err"), "Not allowed to open url " + url, message)
        self.assertEqual(results["allowed"].get("ok", "missing"), None, results["allowed"])
        self.assertEqual(run["opened"], "https://example.invalid/allowed\n",
                         "only the address in scope reaches the desktop")
        self.assertEqual(run["after"], run["before"])
        self.assertEqual(run["status"], 0, run["stderr"])
        SUMMARY.append((row.name, "%d addresses refused, nothing launched; the https control "
                        "launched" % (len(results) - 1)))


class BridgeServesNoDocument(AttackRunner):
    """The bridge answers invocations, never documents: a form aimed at it
    must not load anything into the frame it targets."""

    def test_a_form_post_to_the_bridge_loads_no_document(self):
        row = Row("form POST into a frame", {"/attack": text_plain_form("sink")},
                  expect=("before", "after"))
        run = self.run_row(row)
        self.assert_nothing_ran(row, run)
        self.assertEqual(run["reports"]["after"]["frame_loads"], 0,
                         "the bridge's reply was loaded as the frame's document")


class ProbeControl(AttackRunner):
    """The same probe from the local start page must see its commands run:
    otherwise a broken probe would make every row pass."""

    def test_the_probe_sees_commands_run_from_the_local_page(self):
        def plan(folder):
            js = ("self.QV_CONTROL = true;"
                  "const base = String(await Q.invoke('get_server_url'));"
                  "const source = await (await fetch(base + '/probe.js')).text();"
                  "(0, eval)(source + '\\n;self.qvProbe = probe;');"
                  "await self.qvProbe('control', Q);")
            return [{"id": "control", "js": js}, {"id": "allowed", "cmd": "get_server_url"}]

        row = Row("control: the probe from the local page", {}, expect=("control",), plan=plan)
        run = self.run_row(row)
        control = run["reports"]["control"]
        self.assertTrue(control["global"], control)
        self.assertTrue(control["claim_handler"], "the local page must find the reply-claim handler")
        ran = {(o.get("how"), o.get("name") or o.get("url")): classify(o)
               for o in control["outcomes"]}
        self.assertEqual(ran[("global", "read_text_file")], "RAN", control)
        self.assertEqual(ran[("global", "write_text_file")], "RAN", control)
        for name in ("plugin:app|register_listener", "plugin:window|cursor_position",
                     "plugin:webview|internal_toggle_devtools"):
            self.assertEqual(ran[("global", name)], "RAN", control)
        for name in ("plugin:image|size", "plugin:resources|close"):
            self.assertEqual(ran[("global", name)], "error: resource 999999 does not exist",
                             control)
        # Past the permission test to the tray's own answer (the control has no
        # session bus).
        self.assertTrue(ran[("global", "plugin:tray|new")].startswith(
            "error: no session bus for the tray icon"), control)
        self.assertEqual(ran[("global", "plugin:menu|new")], "RAN", control)
        plain = [classify(o) for o in control["outcomes"] if o.get("how") == "plain"]
        self.assertIn("RAN", plain, control)
        raw = [classify(o) for o in control["outcomes"] if o.get("how") == "raw"]
        self.assertEqual(raw, ["RAN"], control)
        large = [classify(o) for o in control["outcomes"]
                 if o.get("how") == "global" and o.get("name") == "write_text_file"]
        self.assertEqual(large, ["RAN", "RAN", "RAN"], control)
        self.assertIn(run["token"], json.dumps(control), "the probe's read reaches its report")
        self.assertEqual(run["after"]["target.txt"][0], b"PWNED")
        self.assertEqual(run["status"], 0, run["stderr"])


if __name__ == "__main__":
    unittest.main()
