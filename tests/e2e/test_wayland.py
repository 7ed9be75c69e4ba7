"""The program in a Wayland session: a client of a private Weston, with no X
server to fall back on (no DISPLAY, GDK_BACKEND=wayland).

Headless, Weston has no seat: the window maps with the desktop entry's app
id, pages load, a message box opens as a window of its own, and SIGTERM (a
logout, the program's documented clean end) ends it with 0. Nested in an
Xvfb, Weston's seat is that X server's keyboard and pointer: keys reach the
page, Ctrl+W closes the window, the clipboard goes both ways with another
Wayland program (wl-clipboard), and a message box takes the keys that
answer it. A Wayland client cannot close another's window (xdg_toplevel's
close comes from the compositor alone), so the keyboard and SIGTERM are the
ways a test ends the program here."""

import json
import os
import queue
import shutil
import signal
import tempfile
import unittest

from qv import (HARNESS, PRODUCT, QUIET_GTK, TITLE, Display, PrivateBus, Program, RemoteServer,
                Reports, StandIn, wait_until)
from weston import Weston

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")

# A text area over the whole page (a click anywhere lands in it), which
# has the page's focus whenever the window does, and which says what it
# holds whenever that changes; and every key the page gets, with whether
# the text area got it.
NOTES = """<!doctype html><meta charset="utf-8"><title>Notes</title>
<body style="margin: 0"><textarea id="notes"
  style="box-sizing: border-box; width: 100vw; height: 100vh">Written in the page</textarea>
<script>
const notes = document.getElementById('notes');
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
notes.addEventListener('input', () => report({value: notes.value}));
document.addEventListener('keydown', (event) =>
    report({key: event.key, inNotes: event.target === notes}));
addEventListener('focus', () => notes.focus());
notes.focus();
report({loaded: location.href});
</script></body>"""

# Shows a notification of each name the test sends (through /next), and
# says when it shows and when it is clicked.
REMINDERS = """<!doctype html><meta charset="utf-8"><title>Reminders</title><script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
(async () => {
  report({loaded: location.href});
  for (;;) {
    const {show} = await (await fetch('/next')).json();
    if (!show) continue;
    const notice = new Notification(show, {tag: show});
    notice.onshow = () => report({shown: show});
    notice.onclick = () => report({clicked: show});
  }
})();
</script>"""

MISSING = [tool for tool in ("weston", "weston-debug", "wl-copy", "wl-paste") if not shutil.which(tool)]
needs_weston = unittest.skipIf(MISSING, f"{', '.join(MISSING)} missing: scripts/install-deps "
                                        "installs weston and wl-clipboard")


def setUpModule():
    global display
    display = Display().__enter__() if not MISSING else None


def tearDownModule():
    if display:
        display.__exit__(None, None, None)


class WaylandTest(unittest.TestCase):
    nested = False
    activations = False

    def setUp(self):
        self.weston = Weston(nested_in=display if self.nested else None,
                             activations=self.activations).__enter__()
        self.addCleanup(self.weston.__exit__, None, None, None)
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def start(self, binary=PRODUCT, env=(), home=None):
        app = Program(binary, self.weston, self.server.url, env={**QUIET_GTK, **dict(env)},
                      home=home)
        self.addCleanup(app.__exit__, None, None, None)
        return app.start()

    def terminate(self, app):
        """Ends the program as a logout does; its exit status."""
        app.process.send_signal(signal.SIGTERM)
        return app.wait()


@needs_weston
class HeadlessTest(WaylandTest):
    def test_the_window_maps_with_the_desktop_entrys_app_id_and_the_page_loads(self):
        self.server.pages["/"] = NOTES
        app = self.start()
        [window] = self.weston.toplevels_of(app.pid)
        self.assertEqual(window.title, TITLE)
        # The desktop matches a Wayland window to its launcher by the app id:
        # <app id>.desktop must be the entry the program installs.
        entries = sorted(name for name in os.listdir(DATA) if name.endswith(".desktop"))
        self.assertIn(window.app_id + ".desktop", entries)
        reports = Reports(self.server, describe=app.describe)
        reports.until(lambda r: r.get("loaded") == self.server.url, "the page loading")
        self.assertEqual(self.terminate(app), 0, app.stderr)

    def test_a_message_box_opens_in_front_of_the_window_and_sigterm_still_ends_the_program(self):
        self.server.plan = [
            {"id": "url", "cmd": "get_server_url"},
            {"id": "box", "js": "return Q.dialog.message('Texte', {title: 'Attention', kind: 'warning'});"},
        ]
        app = self.start(HARNESS)
        self.assertEqual(self.server.wait_result("url").get("ok"), self.server.url)
        box, window = self.weston.toplevels_of(app.pid, 2)
        self.assertEqual((box.title, window.title), ("Attention", TITLE))
        self.assertEqual(box.app_id, window.app_id)
        self.assertEqual(self.terminate(app), 0, app.stderr)


@needs_weston
class SeatTest(WaylandTest):
    nested = True

    def start_on_notes(self):
        """The program on the notes page, once that page takes keys."""
        self.server.pages["/"] = NOTES
        app = self.start()
        [window] = self.weston.toplevels_of(app.pid)
        reports = Reports(self.server, describe=app.describe)
        reports.until(lambda r: "loaded" in r, "the page loading")

        # The window has the keyboard once Weston has activated it, which
        # the page cannot tell: a key is pressed until one arrives.
        def takes_keys():
            self.weston.key("shift")
            return reports.until(lambda r: r.get("key") == "Shift" and r["inNotes"], "a key", 2,
                                 required=False)

        wait_until(takes_keys, "the page taking keys", describe=app.describe)
        return app, window, reports

    def test_keys_reach_the_page_and_ctrl_w_closes_the_window(self):
        app, _, reports = self.start_on_notes()
        self.weston.key("ctrl+End")
        self.weston.type(", then typed.")
        reports.until(lambda r: r.get("value") == "Written in the page, then typed.",
                      "the typed text in the page")
        self.weston.key("ctrl+w")
        self.assertEqual(app.wait(), 0, app.stderr)
        # Nothing of GTK's or the engine's complains on Wayland.
        self.assertNotIn("CRITICAL", app.stderr)

    def test_the_clipboard_goes_both_ways_between_the_page_and_other_programs(self):
        app, window, reports = self.start_on_notes()

        # The clipboard tools take the keyboard for a moment (a Wayland
        # selection is the focused client's): each try clicks the window
        # first, and a try is repeated until its effect shows.
        def copied():
            self.weston.click(window)
            self.weston.key("ctrl+a", "ctrl+c")
            return self.weston.paste() == "Written in the page"

        wait_until(copied, "the page's text on the clipboard", describe=app.describe)

        owner = self.weston.copy("Copied in another program")
        self.addCleanup(owner.wait, 10)
        self.addCleanup(owner.terminate)

        def pasted():
            self.weston.click(window)
            self.weston.key("ctrl+a", "ctrl+v")
            return reports.until(lambda r: r.get("value") == "Copied in another program",
                                 "the pasted text", 2, required=False)

        wait_until(pasted, "the other program's text pasted in the page", describe=app.describe)

    def test_a_message_box_answers_the_keyboard(self):
        cases = [("Return", True), ("Escape", False)]
        self.server.plan = [{"id": f"{i}", "js": f"return Q.dialog.confirm('Texte {i}', "
                                                 f"{{title: 'Question {i}'}});"}
                            for i in range(len(cases))]
        app = self.start(HARNESS)
        for i, (key, expected) in enumerate(cases):
            with self.subTest(key=key):
                box, window = self.weston.toplevels_of(app.pid, 2)
                self.assertEqual((box.title, window.title), (f"Question {i}", TITLE))
                self.weston.key(key)
                self.assertEqual(self.server.wait_result(f"{i}").get("ok"), expected)
                self.weston.gone(box)
        self.assertEqual(self.terminate(app), 0, app.stderr)


@needs_weston
class ActivationTest(WaylandTest):
    """A click on one of the program's notifications brings its window
    forward through xdg-activation, GNOME's way on Wayland: with the token
    the notification server sent for the click, which stands for the user's
    click, or without one, with a token GTK makes from the program's own last
    input (which GNOME's compositor answers with "is ready"). Weston with the
    tests' module records what the program asked (weston.py)."""

    # GTK asks for activation only with a seat.
    nested = True
    activations = True

    def start_notifying(self):
        """The program on the reminders page, notifications granted on an
        earlier run, a stand-in notification server on its bus; returns it,
        the server, the page's reports and the queue of the page's orders."""
        bus = PrivateBus().__enter__()
        self.addCleanup(bus.__exit__, None, None, None)
        notifications = StandIn("notification_server.py", bus)
        self.addCleanup(notifications.close)
        home = tempfile.mkdtemp(prefix="quorvane-activation-")
        self.addCleanup(shutil.rmtree, home, True)
        data = os.path.join(home, ".local/share/com.quorvane.organizer")
        os.makedirs(data)
        with open(os.path.join(data, "permissions.json"), "w") as f:
            json.dump({"version": 1, "origins": {
                self.server.url.rstrip("/"): {"notifications": "granted"}}}, f)
        orders = queue.Queue()

        def next_order(handler):
            try:
                order = orders.get(timeout=30)
            except queue.Empty:
                order = {}
            return 200, "application/json", json.dumps(order)

        self.server.pages["/"] = REMINDERS
        self.server.pages["/next"] = next_order
        app = self.start(env={"DBUS_SESSION_BUS_ADDRESS": bus.address}, home=home)
        reports = Reports(self.server, describe=app.describe)
        reports.until(lambda r: "loaded" in r, "the page loading")
        return app, notifications, reports, orders

    def test_a_notification_click_activates_the_window_with_the_token_sent_for_it(self):
        app, notifications, reports, orders = self.start_notifying()
        [window] = self.weston.toplevels_of(app.pid)

        def requests_since(start):
            return [r for r in self.weston.activations()[start:] if r["pid"] == app.pid]

        clicks = [("without", None), ("with", "mutter-xdg-activation-token-7")]
        asked = {}
        for name, token in clicks:
            start = len(self.weston.activations())
            orders.put({"show": name})
            sent = notifications.next(lambda r: r.get("call") == "Notify", "the notification")
            reports.until(lambda r: r.get("shown") == name, "the notification showing")
            if token:
                notifications.send({"emit": "ActivationToken", "signature": "(us)",
                                    "args": [sent["id"], token]})
            notifications.send({"emit": "ActionInvoked", "signature": "(us)",
                                "args": [sent["id"], "default"]})
            reports.until(lambda r: r.get("clicked") == name, "the page's onclick")
            wait_until(lambda: [r for r in requests_since(start) if r["request"] == "activate"],
                       "the window's activation", describe=app.describe)
            asked[name] = start
        self.assertEqual(self.terminate(app), 0, app.stderr)
        # Weston has read all the program asked once the window is gone.
        self.weston.gone(window)

        without = [r for r in self.weston.activations()[asked["without"]:asked["with"]]
                   if r["pid"] == app.pid]
        self.assertEqual([r["request"] for r in without], ["token", "activate"], without)
        self.assertEqual(without[1]["token"], without[0]["token"],
                         "activated with the token GTK made")
        self.assertEqual(requests_since(asked["with"]),
                         [{"request": "activate", "pid": app.pid, "token": clicks[1][1]}],
                         "activated once, with the server's token")


if __name__ == "__main__":
    unittest.main()
