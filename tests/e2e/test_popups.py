"""Popups: a remote page's window.open from a real click (XTest, no window
manager) opens a small window of its own beside the program's window, and
the two pages talk as in a browser; nothing else opens a window.

The loopback server plays the remote application and its sign-in page; the
pages report what they see by POSTing to /report."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from qv import (HARNESS, PATIENCE, PRODUCT, QUIET_GTK, TITLE, Display, DragSource, Program,
                RemoteServer, patience, wait_until)
from test_faults import web_processes
from test_print import GTK_SETTINGS
from test_start_page_rights import script_address

ASSET = "quorvane://localhost/index.html"

REPORT_JS = """
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
"""

# The remote application: one button covering the window opens the
# sign-in popup; the answer the popup posts is acknowledged back to it.
SIGN_IN_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head><body>
<button id="sign-in" style="position:fixed;left:0;top:0;width:100%%;height:100%%">
  Sign in with Example</button>
<script>%s
let popup = null;
document.getElementById('sign-in').addEventListener('click', (e) => {
  popup = window.open('/sign-in', 'sign-in', 'width=500,height=650');
  report({ctx: 'clicked', trusted: e.isTrusted, opened: popup !== null});
}, {once: true});
addEventListener('message', (e) => {
  report({ctx: 'message', data: e.data, origin: e.origin, from_popup: e.source === popup,
          cookie: document.cookie, stored: localStorage.getItem('session')});
  e.source.postMessage({thanks: e.data.token}, e.origin);
});
report({ctx: 'ready'});
</script></body></html>""" % REPORT_JS

# The sign-in page: answers its opener, waits for the acknowledgement and
# for the test (/proceed), then closes itself.
POPUP_PAGE = """<!DOCTYPE html><html><head><title>Sign in</title></head><body>signing in
<script>%s
localStorage.setItem('session', 'stored by the popup');
addEventListener('message', async (e) => {
  await report({ctx: 'acknowledged', data: e.data, origin: e.origin,
                from_opener: e.source === window.opener});
  await fetch('/proceed');
  window.close();
});
report({ctx: 'popup', has_opener: window.opener !== null, href: location.href,
        global: typeof window.__QUORVANE__ === 'object'});
window.opener.postMessage({token: 'signed-in'}, location.origin);
</script></body></html>""" % REPORT_JS

# A page whose every click target tries to open a window another way. Each
# strip is 80 pixels high; the last one opens a real popup, the control.
ATTEMPTS_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title>
<style>.strip {position:fixed; left:0; right:0; height:80px; display:block; margin:0}</style>
</head><body>
<script>%s
const strips = [
  ['blank-link-kept-from-the-link-opener',
   '<a href="/never/blank" target="_blank">_blank link</a>'],
  ['named-target-link', '<a href="/never/named" target="sign-in">named target</a>'],
  ['blank-link-middle-click', '<a href="/never/middle" target="_blank">middle click</a>'],
  ['form-for-a-new-window',
   '<form action="/never/form" target="_blank"><button>form</button></form>'],
  ['link-clicked-by-script', '<button>script clicks a _blank link</button>'],
  ['control', '<button>window.open</button>'],
];
strips.forEach(([id, html], i) => {
  const box = document.createElement('div');
  box.innerHTML = html;
  const element = box.firstChild;
  element.id = id;
  element.className = 'strip';
  element.style.top = (i * 80) + 'px';
  document.body.appendChild(element);
});
// The link opener listens on the window: stopping the click at the link
// leaves it to the engine's own new-window handling.
document.getElementById('blank-link-kept-from-the-link-opener')
    .addEventListener('click', (e) => e.stopPropagation());
document.querySelector('#form-for-a-new-window button').addEventListener('click', (e) => {
  e.preventDefault();
  e.target.form.submit();
});
document.getElementById('link-clicked-by-script').addEventListener('click', (e) => {
  const a = document.createElement('a');
  a.href = '/never/scripted';
  a.target = 'other';
  document.body.appendChild(a);
  a.click();
});
document.getElementById('control').addEventListener('click', () => {
  report({ctx: 'control', opened: window.open('/control') !== null});
});
document.addEventListener('mousedown', (e) => {
  const strip = e.target.closest('.strip');
  report({ctx: 'pressed', strip: strip ? strip.id : null, button: e.button});
}, true);
// No click at all: browsers block this one.
setTimeout(() => report({ctx: 'timer', opened: window.open('/never/timer') !== null}), 0);
</script></body></html>""" % REPORT_JS

CONTROL_PAGE = """<!DOCTYPE html><html><head><title>Control</title></head><body>
<script>%s report({ctx: 'control-loaded'});</script></body></html>""" % REPORT_JS

# One click that calls window.open two hundred times.
FLOOD_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head><body>
<button style="position:fixed;left:0;top:0;width:100%%;height:100%%">flood</button>
<script>%s
document.querySelector('button').addEventListener('click', () => {
  let opened = 0;
  for (let i = 0; i < 200; i++) if (window.open('/flood/' + i) !== null) opened++;
  report({ctx: 'clicked', opened});
});
report({ctx: 'ready'});
</script></body></html>""" % REPORT_JS

# A popup that opens a popup of its own from a click.
NESTING_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head><body>
<button style="position:fixed;left:0;top:0;width:100%%;height:100%%">open</button>
<script>%s
document.querySelector('button').addEventListener('click', () => {
  report({ctx: 'clicked', depth: DEPTH, opened: window.open(NEXT) !== null});
}, {once: true});
report({ctx: 'ready', depth: DEPTH});
</script></body></html>"""


def nesting_page(depth, next_path):
    return NESTING_PAGE % (("const DEPTH = %d; const NEXT = %s;" % (depth, json.dumps(next_path)))
                           + REPORT_JS)


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def drain(q):
    items = []
    while not q.empty():
        items.append(q.get_nowait())
    return items


class PopupTest(unittest.TestCase):
    def setUp(self):
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.reports = {}

    def program(self, **options):
        app = Program(PRODUCT, display, self.server.url, **options)
        self.addCleanup(app.__exit__, None, None, None)
        return app.start()

    def report(self, ctx, timeout=PATIENCE, where=lambda message: True):
        """The next report of a context that `where` accepts (others of that
        context are dropped), keeping the other contexts' for later."""
        deadline = time.monotonic() + patience(timeout)
        while True:
            waiting = self.reports.setdefault(ctx, [])
            while waiting:
                message = waiting.pop(0)
                if where(message):
                    return message
            message = self.server.take_within("/report", max(0.1, deadline - time.monotonic()))
            self.reports.setdefault(message.get("ctx"), []).append(message)

    def click_until(self, window, ctx, x=250, y=200, button="1", where=lambda message: True):
        """Clicks the window until the page reports `ctx`: the first clicks
        may come before the view takes input."""
        for _ in range(40):
            with CLICK_LOCK:
                display.run("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                            "click", button)
            try:
                return self.report(ctx, timeout=0.5, where=where)
            except TimeoutError:
                pass
        self.fail(f"the page never reported {ctx!r} for a click")

    def windows_of(self, app):
        """The program's windows that are shown on the X server."""
        out = display.run("xdotool", "search", "--onlyvisible", "--pid", str(app.pid),
                          check=False)
        return sorted(int(line) for line in out.split())

    def popups_of(self, app, main):
        """The program's windows that stand in front of its main window."""
        return [w for w in self.windows_of(app) if display.transient_for(w) == main]

    @staticmethod
    def exists(window):
        return subprocess.run(["xwininfo", "-id", str(window)], env={**os.environ, **display.env()},
                              capture_output=True).returncode == 0

    @staticmethod
    def size(window):
        out = display.run("xwininfo", "-id", str(window))
        fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
        return int(fields["Width"]), int(fields["Height"])

    def open_one_popup(self, app, main):
        """The page's click opens one popup; returns its X window."""
        clicked = self.click_until(main, "clicked")
        self.assertTrue(clicked["opened"], clicked)
        return wait_until(lambda: self.popups_of(app, main), "a popup window")


# Clicks go to whichever window lies under the pointer: one at a time.
CLICK_LOCK = threading.Lock()


class SignInTest(PopupTest):
    def test_a_sign_in_popup_answers_its_opener_and_closes_itself(self):
        proceed = threading.Event()

        def hold(handler):
            proceed.wait(60)
            return "ok"

        self.server.pages["/"] = SIGN_IN_PAGE
        self.server.pages["/sign-in"] = (200, "text/html; charset=utf-8", POPUP_PAGE,
                                         [("Set-Cookie", "session=from-the-sign-in; Path=/")])
        self.server.pages["/proceed"] = hold
        self.addCleanup(proceed.set)
        app = self.program()
        self.report("ready")
        main = app.main_window()

        clicked = self.click_until(main, "clicked")
        self.assertEqual(clicked, {"ctx": "clicked", "trusted": True, "opened": True})
        popup_report = self.report("popup")
        message = self.report("message")
        acknowledged = self.report("acknowledged")
        origin = self.server.url.rstrip("/")
        self.assertEqual(popup_report, {"ctx": "popup", "has_opener": True, "global": True,
                                        "href": self.server.url + "sign-in"})
        self.assertEqual(message, {"ctx": "message", "data": {"token": "signed-in"},
                                   "origin": origin, "from_popup": True,
                                   "cookie": "session=from-the-sign-in",
                                   "stored": "stored by the popup"},
                         "the opener hears the popup and shares its cookies and storage")
        self.assertEqual(acknowledged, {"ctx": "acknowledged", "data": {"thanks": "signed-in"},
                                        "origin": origin, "from_opener": True})

        popups = wait_until(lambda: self.popups_of(app, main), "the popup's window")
        self.assertEqual(len(popups), 1, display.window_names())
        popup = popups[0]
        self.assertEqual(display.run("xdotool", "getwindowname", str(popup)).strip(), "Sign in")
        self.assertEqual(display.transient_for(popup), main)
        self.assertEqual(self.size(popup), (500, 650))

        proceed.set()  # the popup closes itself now
        wait_until(lambda: not self.exists(popup), "the popup's window is destroyed")
        self.assertIsNone(app.process.poll(), "the program ended with its popup")
        self.assertEqual(self.windows_of(app), [main], "the program's window stays")
        self.assertEqual(app.main_window(), main)
        self.assertEqual(app.close(), 0, app.stderr)


class NothingElseOpensTest(PopupTest):
    CASES = ["blank-link-kept-from-the-link-opener", "named-target-link",
             "blank-link-middle-click", "form-for-a-new-window", "link-clicked-by-script"]

    def test_only_a_click_that_runs_window_open_opens_a_window(self):
        self.server.pages["/"] = ATTEMPTS_PAGE
        self.server.pages["/control"] = CONTROL_PAGE
        app = self.program()
        timer = self.report("timer")
        self.assertEqual(timer, {"ctx": "timer", "opened": False},
                         "a window.open without a click returns null")
        main = app.main_window()

        for index, case in enumerate(self.CASES):
            with self.subTest(case):
                middle = case.endswith("middle-click")
                pressed = self.click_until(main, "pressed", y=index * 80 + 40,
                                           button="2" if middle else "1",
                                           where=lambda message: message["strip"] == case)
                self.assertEqual(pressed, {"ctx": "pressed", "strip": case,
                                           "button": 1 if middle else 0})
        # The control's click comes after all the others: its popup shows
        # once the engine has dealt with them.
        control = self.click_until(main, "control", y=len(self.CASES) * 80 + 40)
        self.assertEqual(control, {"ctx": "control", "opened": True})
        self.report("control-loaded")
        popups = wait_until(lambda: self.popups_of(app, main), "the control's popup")
        self.assertEqual([w for w in self.windows_of(app) if w != main], popups,
                         "no window but the control's popup")
        self.assertEqual(len(popups), 1, display.window_names())
        self.assertEqual(display.run("xdotool", "getwindowname", str(popups[0])).strip(),
                         "Control")

        loaded = set()
        while not self.server.requests.empty():
            method, path, _ = self.server.requests.get_nowait()
            if path.startswith("/never/"):
                loaded.add(path)
        self.assertEqual(loaded, set(), "no attempt loaded its page anywhere")
        status = app.close()
        self.assertEqual(status, 0, app.stderr)


    def test_the_program_s_own_page_opens_no_popup(self):
        # Its blank first document would have the start page's origin, and
        # with it local rights.
        self.server.plan = [{"id": "button", "js": """
            const base = String(await Q.invoke('get_server_url')).replace(/\\/$/, '');
            document.body.innerHTML = '<button style="position:fixed;left:0;top:0;' +
                'width:100%;height:100%">x</button>';
            document.querySelector('button').addEventListener('click', (e) => {
              const opened = [window.open(base + '/never/from-the-start-page') !== null,
                              window.open('') !== null];
              fetch(base + '/report', {method: 'POST',
                                       body: JSON.stringify({ctx: 'clicked', opened,
                                                             trusted: e.isTrusted})});
            }, {once: true});"""}]
        app = Program(HARNESS, display, self.server.url)
        self.addCleanup(app.__exit__, None, None, None)
        app.start()
        self.server.wait_result("button")
        main = app.main_window()
        clicked = self.click_until(main, "clicked")
        self.assertEqual(clicked, {"ctx": "clicked", "opened": [False, False], "trusted": True})
        self.assertEqual(self.windows_of(app), [main])
        self.assertEqual(app.close(), 0, app.stderr)


# A link in the top strip; a click anywhere else tells that the page takes
# input.
LINK_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head>
<body style="margin:0">
<a href="/report.csv" style="display:block;height:100px;font-size:40px">report.csv</a>
<script>%s
addEventListener('click', (e) => { if (!e.target.closest('a')) report({ctx: 'ready'}); });
</script></body></html>""" % REPORT_JS


# A link that reads like a report and names a local file, above a real one.
LOCAL_FILE_LINK_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head>
<body style="margin:0">
<a href="file://%s" style="display:block;height:100px;font-size:40px">report.pdf</a>
<a href="/report.csv" style="display:block;height:100px;font-size:40px">report.csv</a>
<script>%s
addEventListener('click', (e) => { if (!e.target.closest('a')) report({ctx: 'ready'}); });
</script></body></html>"""


class FloodTest(PopupTest):
    def clicks(self, main, reports):
        """Clicks the main window (away from where the popups stand: no window
        manager places them) until `reports` clicks have reached the page;
        the reports, and how many clicks it took."""
        received, made = [], 0
        while len(received) < reports:
            with CLICK_LOCK:
                display.run("xdotool", "mousemove", "--window", str(main), "1000", "700",
                            "click", "1")
            made += 1
            try:
                received.append(self.report("clicked", timeout=2))
            except TimeoutError:
                pass  # before the view takes input, or a slow handler: again
        return received, made

    def test_one_click_opens_one_popup_and_only_a_few_are_open_at_once(self):
        self.server.pages["/"] = FLOOD_PAGE
        for i in range(200):
            self.server.pages[f"/flood/{i}"] = CONTROL_PAGE
        app = self.program()
        self.report("ready")
        main = app.main_window()
        first, made = self.clicks(main, 1)
        # A click that lands while an earlier handler still runs may lend
        # that handler its window: the count holds click for click.
        self.assertLessEqual(first[0]["opened"], made, "200 calls in one click open one window")
        self.assertGreaterEqual(first[0]["opened"], 1)

        more, _ = self.clicks(main, 7)
        self.assertEqual(more[-1]["opened"], 0, "a sixth window is refused")
        wait_until(lambda: len(self.popups_of(app, main)) == 5, "five popup windows")
        self.assertLessEqual(sum(c["opened"] for c in first + more), 5)
        # One closes: a click opens one again, and no more than that.
        display.close_window(self.popups_of(app, main)[0])
        wait_until(lambda: len(self.popups_of(app, main)) == 4, "four popup windows")
        self.clicks(main, 1)
        wait_until(lambda: len(self.popups_of(app, main)) == 5, "five popup windows again")
        self.assertEqual(app.close(), 0, app.stderr)


class ContextMenuTest(PopupTest):
    def test_a_link_s_context_menu_offers_no_new_window_it_would_not_open(self):
        # The engine's menu for a link: Open Link, Open Link in New Window,
        # Download Linked File, Copy Link Location. A new window for a link
        # opens nowhere here, so the second item is Download Linked File.
        self.server.pages["/"] = LINK_PAGE
        self.server.pages["/report.csv"] = (200, "text/csv", b"date;amount\n2024-03-01;12,50\n")
        app = self.program()
        main = app.main_window()
        self.click_until(main, "ready", y=300)
        with CLICK_LOCK:
            display.run("xdotool", "mousemove", "--window", str(main), "100", "50", "click", "3")
            wait_until(display.menus_shown, "the link's context menu")
            display.run("xdotool", "key", "Down", "Down", "Return")
        saved = os.path.join(app.home, "Downloads", "report.csv")
        wait_until(lambda: os.path.isfile(saved), "the linked file saved")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), b"date;amount\n2024-03-01;12,50\n")
        self.assertEqual([w for w in self.windows_of(app) if w != main], [], "no other window")
        self.assertEqual(app.close(), 0, app.stderr)


    def download_linked_file(self, main, y):
        with CLICK_LOCK:
            display.run("xdotool", "mousemove", "--window", str(main), "100", str(y), "click", "3")
            wait_until(display.menus_shown, "the link's context menu")
            display.run("xdotool", "key", "Down", "Down", "Return")

    def test_download_linked_file_never_copies_a_local_file(self):
        home = tempfile.mkdtemp(prefix="quorvane-home-")
        self.addCleanup(shutil.rmtree, home, True)
        secret = os.path.join(home, "secret.txt")
        with open(secret, "w") as f:
            f.write("the user's secret")
        self.server.pages["/"] = LOCAL_FILE_LINK_PAGE % (secret, REPORT_JS)
        self.server.pages["/report.csv"] = (200, "text/csv", b"date;amount\n")
        app = self.program(home=home)
        main = app.main_window()
        self.click_until(main, "ready", y=300)
        self.download_linked_file(main, 50)
        # The real report after it: once it is in, the first was dealt with.
        self.download_linked_file(main, 150)
        downloads = os.path.join(home, "Downloads")
        wait_until(lambda: os.path.isfile(os.path.join(downloads, "report.csv")),
                   "the linked report saved")
        self.assertEqual(sorted(os.listdir(downloads)), ["report.csv"])
        self.assertEqual(app.close(), 0, app.stderr)


# Links to addresses the engine shows no page for, one strip each; a click
# below them tells that the page, the same one, is still there.
OTHER_PROGRAMS_PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head>
<body style="margin:0">
<a href="mailto:someone@example.org" style="display:block;height:80px">mail</a>
<a href="tel:+33123456789" style="display:block;height:80px">call</a>
<a href="zoommtg://join?id=1" style="display:block;height:80px">meeting</a>
<script>%s
const token = Math.random().toString(36).slice(2);
addEventListener('click', (e) => {
  if (!e.target.closest('a')) report({ctx: 'here', token});
});
</script></body></html>""" % REPORT_JS


class OtherProgramsLinkTest(PopupTest):
    def test_a_link_to_another_program_leaves_the_page_as_it_was(self):
        # The engine shows no page for these: followed, they put its error
        # page in place of the application, and the user's work with it.
        self.server.pages["/"] = OTHER_PROGRAMS_PAGE
        app = self.program()
        main = app.main_window()
        token = self.click_until(main, "here", y=400)["token"]
        for index, kind in enumerate(["mailto", "tel", "another program's scheme"]):
            with self.subTest(kind):
                with CLICK_LOCK:
                    display.run("xdotool", "mousemove", "--window", str(main), "40",
                                str(index * 80 + 40), "click", "1")
                self.assertEqual(self.click_until(main, "here", y=400)["token"], token,
                                 "the same page, still there")
        self.assertEqual([w for w in self.windows_of(app) if w != main], [], "no other window")
        self.assertEqual(app.close(), 0, app.stderr)


class ClosingTest(PopupTest):
    def test_closing_the_main_window_closes_its_popups_and_ends_the_program(self):
        self.server.pages["/"] = nesting_page(0, "/first")
        self.server.pages["/first"] = nesting_page(1, "/second")
        self.server.pages["/second"] = ("<!DOCTYPE html><html><body><script>" + REPORT_JS +
                                        "report({ctx: 'second'});</script></body></html>")
        app = self.program()
        self.assertEqual(self.report("ready"), {"ctx": "ready", "depth": 0})
        main = app.main_window()
        first = self.open_one_popup(app, main)[0]
        self.assertEqual(self.report("ready"), {"ctx": "ready", "depth": 1})

        # The popup's own click opens a popup too, which belongs to the
        # program's window as well; having no title, it takes the program's.
        clicked = self.click_until(first, "clicked")
        self.assertEqual(clicked, {"ctx": "clicked", "depth": 1, "opened": True})
        self.report("second")
        second = wait_until(lambda: [w for w in self.popups_of(app, main) if w != first],
                            "the second popup's window")[0]
        self.assertEqual(display.run("xdotool", "getwindowname", str(second)).strip(), TITLE)
        self.assertEqual(display.transient_for(second), main)
        self.assertEqual(display.transient_for(first), main)

        self.assertEqual(app.main_window(), main, "a popup named like the window is not it")
        self.assertEqual(app.close(), 0, app.stderr)
        for popup in (first, second):
            self.assertFalse(self.exists(popup))


    def test_a_popup_s_print_dialog_does_not_keep_the_program_alive(self):
        # The engine's own print dialog would run a loop of its own that the
        # program's end cannot leave (see test_print): the popup's is ours.
        home = tempfile.mkdtemp(prefix="quorvane-popup-print-")
        self.addCleanup(shutil.rmtree, home, True)
        settings = os.path.join(home, ".config", "gtk-3.0", "settings.ini")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write(GTK_SETTINGS)
        self.server.pages["/"] = nesting_page(0, "/printing")
        self.server.pages["/printing"] = ("<!DOCTYPE html><html><body><script>" + REPORT_JS +
                                          "window.print(); report({ctx: 'printed'});"
                                          "</script></body></html>")
        app = self.program(home=home, cwd=home, env=QUIET_GTK)
        self.report("ready")
        main = app.main_window()
        popup = self.open_one_popup(app, main)[0]
        self.report("printed")
        dialog = wait_until(lambda: display.run("xdotool", "search", "--onlyvisible", "--name",
                                                "^Print$", check=False).split(),
                            "the popup's print dialog")
        self.assertEqual(display.transient_for(int(dialog[0])), popup)
        self.assertEqual(app.close(), 0, app.stderr)


class DroppedLinkTest(PopupTest):
    def test_links_dropped_on_a_popup_never_bring_up_the_start_page_nor_run_script(self):
        # A drop is the user's own navigation: only the popup's navigation
        # rule stands between it and the start page (with its local rights).
        canary = os.path.join(tempfile.mkdtemp(prefix="quorvane-popup-drop-"), "canary.txt")
        self.addCleanup(shutil.rmtree, os.path.dirname(canary), True)
        self.server.pages["/"] = nesting_page(0, "/first")
        self.server.pages["/first"] = nesting_page(1, "/second")
        self.server.pages["/dropped"] = ("<!DOCTYPE html><html><body><script>" + REPORT_JS +
                                         "report({ctx: 'dropped', href: location.href});"
                                         "</script></body></html>")
        sources = [DragSource(display, link, 1600, 120 * i) for i, link in enumerate(
            [ASSET, script_address(canary, self.server.url + "report"),
             self.server.url + "dropped"])]
        for source in sources:
            self.addCleanup(source.close)
        app = self.program()
        self.report("ready")
        main = app.main_window()
        popup = self.open_one_popup(app, main)[0]
        self.report("ready")  # the popup's
        geometry = display.run("xdotool", "getwindowgeometry", "--shell", str(popup))
        box = {k: int(v) for k, v in (line.split("=") for line in geometry.split())}
        x, y = box["X"] + box["WIDTH"] // 2, box["Y"] + box["HEIGHT"] // 2
        for source in sources:
            source.drag_onto(x, y)
        # The web link, dropped last, opens: the drops reached the popup.
        dropped = self.report("dropped")
        self.assertEqual(dropped["href"], self.server.url + "dropped")
        self.assertEqual(self.popups_of(app, main), [popup])
        gets = [path for method, path, _ in drain(self.server.requests) if method == "GET"]
        self.assertEqual(gets.count("/"), 1, gets)
        self.assertEqual(self.reports.get("ready"), [], "the start page ran in the popup")
        self.assertEqual(self.reports.get("script", []), [], "a dropped javascript: link ran")
        self.assertEqual(app.close(), 0, app.stderr)
        self.assertFalse(os.path.exists(canary))


# A popup whose click asks for the pointer lock (which the engine alone
# would grant unasked) and for the location (which is asked in a bar above
# the page, making it shorter).
ASKING_POPUP = """<!DOCTYPE html><html><body style="margin:0">
<button id="ask" style="position:fixed;left:0;top:0;width:100%%;height:100%%">ask</button>
<script>%s
const full = innerHeight;
addEventListener('resize', () => report({ctx: 'height', height: innerHeight, full}));
document.addEventListener('pointerlockchange', () => report(
    {ctx: 'pointer-lock', outcome: document.pointerLockElement ? 'locked' : 'unlocked'}));
document.addEventListener('pointerlockerror',
                          () => report({ctx: 'pointer-lock', outcome: 'refused'}));
const ask = document.getElementById('ask');
ask.addEventListener('click', () => {
  ask.requestPointerLock();
  navigator.geolocation.getCurrentPosition(
      () => report({ctx: 'location', answer: 'granted'}),
      (e) => report({ctx: 'location',
                     answer: e.code === e.PERMISSION_DENIED ? 'denied' : 'granted'}));
}, {once: true});
report({ctx: 'ready', depth: 1});
</script></body></html>""" % REPORT_JS


class PermissionRequestTest(PopupTest):
    def test_a_popup_s_requests_meet_the_window_s_rules(self):
        home = tempfile.mkdtemp(prefix="quorvane-popup-permissions-")
        self.addCleanup(shutil.rmtree, home, True)
        settings = os.path.join(home, ".config", "gtk-3.0", "settings.ini")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")
        self.server.pages["/"] = nesting_page(0, "/asking")
        self.server.pages["/asking"] = ASKING_POPUP
        app = self.program(home=home, env=QUIET_GTK)
        self.report("ready")
        main = app.main_window()
        popup = self.open_one_popup(app, main)[0]
        self.report("ready")  # the popup's
        locked = self.click_until(popup, "pointer-lock")
        self.assertEqual(locked["outcome"], "refused", "refused without asking")
        bar = self.report("height", where=lambda message: message["height"] < message["full"])
        self.assertGreater(bar["height"], 0)
        # The bar never takes the focus from the page: F6 reaches it.
        display.key(popup, "F6", "Escape")
        self.assertEqual(self.report("location"), {"ctx": "location", "answer": "denied"})
        self.assertEqual(app.close(), 0, app.stderr)


class CrashTest(PopupTest):
    def test_a_crash_of_the_shared_web_process_closes_the_popup_and_the_window_comes_back(self):
        self.server.pages["/"] = nesting_page(0, "/first")
        self.server.pages["/first"] = nesting_page(1, "/second")
        app = self.program()
        self.report("ready")
        main = app.main_window()
        popup = self.open_one_popup(app, main)[0]
        self.report("ready")  # the popup's
        processes = web_processes(app.pid)
        self.assertEqual(len(processes), 1, "the popup shares its opener's web process")

        os.kill(processes[0], signal.SIGKILL)
        wait_until(lambda: not self.exists(popup), "the popup's window is destroyed")
        self.assertEqual(self.report("ready"), {"ctx": "ready", "depth": 0},
                         "the program's window shows its page again")
        self.assertEqual(self.windows_of(app), [main])
        self.assertEqual(app.close(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
