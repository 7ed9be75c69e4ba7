"""Notifications and permission requests for real: the remote application
asks, a bar in the window asks the user (answered here with the keyboard
alone: F6 reaches the bar, whose buttons take a key only once it has been
up a moment, so a test presses until the bar takes it), the answer is remembered in the data folder across restarts, and
granted notifications reach a stand-in desktop notification server on a
private session bus, whose "default" action brings the window forward and
runs the page's onclick.

The page reports what it sees to the loopback server. It knows the bar is
up because the bar, above the page, makes the page shorter."""

import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from qv import (PRODUCT, SYSTEM_PYTHON, Display, PrivateBus, Program, RemoteServer, Reports,
                StandIn, patience, wait_until)

DATA_FOLDER = ".local/share/com.quorvane.organizer"

# One page that asks when the user types "a" (a key is a user gesture; the
# engine asks for notifications only from one) and reports every other key
# it gets, so a test sees which keys reached the page rather than the bar.
# FEATURE is the Permissions API name of what it asks for.
ASKING_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><input id="field" style="width:90%%">
<script>
const FEATURE = %(feature)s;
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const full = innerHeight;
addEventListener('resize', () => report({step: 'height', height: innerHeight}));
const state = () => navigator.permissions.query({name: FEATURE}).then((s) => s.state,
                                                                     (e) => 'error ' + e);
const requests = {
  notifications: () => Notification.requestPermission(),
  // No location service runs here: an allowed request fails later, for
  // want of a position, not for want of permission.
  geolocation: () => new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('granted'),
      (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'granted'))),
};
const keys = [];
addEventListener('keydown', async (e) => {
  if (e.key !== 'a') {
    keys.push(e.key);
    if (e.key === 'z') {
      report({step: 'typed', keys: keys.splice(0), height: innerHeight, state: await state(),
              notification: Notification.permission});
    }
    return;
  }
  %(before_asking)s
  const answer = await requests[FEATURE]();
  report({step: 'answered', answer, height: innerHeight, state: await state(),
          notification: Notification.permission});
}, true);
document.getElementById('field').focus();
state().then((s) => report({step: 'ready', path: location.pathname, full, height: innerHeight,
                            state: s, notification: Notification.permission}));
</script></body></html>"""


def asking_page(feature="notifications", before_asking=""):
    return ASKING_PAGE % {"feature": json.dumps(feature), "before_asking": before_asking}


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class PermissionTest(unittest.TestCase):
    def setUp(self):
        self.env = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
        self.new_home()

    def new_home(self):
        """A user of its own: no answers yet."""
        self.home = tempfile.mkdtemp(prefix="quorvane-permissions-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.answers_file = os.path.join(self.home, DATA_FOLDER, "permissions.json")
        # The bar appears at once, so the page's heights are the bar's or none.
        settings = os.path.join(self.home, ".config/gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")

    def start(self, server):
        app = Program(PRODUCT, display, server.url, env=self.env, home=self.home)
        self.addCleanup(app.stop)
        return app.start()

    def stop(self, app, server):
        """Closes the window as a user does; later reports are the next run's."""
        self.assertEqual(app.close(), 0, app.stderr)
        server.posts.pop("/report", None)

    def remembered(self):
        if not os.path.exists(self.answers_file):
            return None
        with open(self.answers_file) as f:
            return json.load(f)

    def remember(self, answers):
        os.makedirs(os.path.dirname(self.answers_file), exist_ok=True)
        with open(self.answers_file, "w") as f:
            f.write(answers if isinstance(answers, str) else json.dumps(answers))

    @staticmethod
    def origin(server):
        return server.url.rstrip("/")

    def open_page(self, server):
        """Starts the program; returns it, its window, the page's reports and
        its first one."""
        app = self.start(server)
        reports = Reports(server)
        ready = reports.step("ready")
        return app, app.main_window(), reports, ready

    def ask(self, window, reports, ready):
        """Types "a" in the page, which asks, and waits for the bar."""
        display.key(window, "a")
        return self.bar_up(reports, ready)

    @staticmethod
    def bar_up(reports, ready):
        return reports.until(lambda r: r.get("step") == "height" and r["height"] < ready["full"],
                             "the page made shorter by the bar")

    def confirm(self, window, reports, key="Return"):
        """Presses `key` until the bar takes it: its buttons ignore input
        for a moment after it appears. Once the bar is gone the key goes to
        the page, which does nothing with it."""
        deadline = time.monotonic() + patience()
        display.run("xdotool", "windowfocus", "--sync", str(window))
        while True:
            # Focused once: the window coming back to the front would start
            # the buttons' wait again.
            display.run("xdotool", "key", "--clearmodifiers", key)
            answered = reports.until(lambda r: r.get("step") == "answered", "the answer",
                                     timeout=0.3, required=False)
            if answered:
                return answered
            if time.monotonic() > deadline:
                self.fail("the bar never took " + key)

    def answer_with(self, window, reports, ready, keys, confirm=None):
        """Types `keys`, then `confirm` until the bar takes it."""
        display.key(window, *keys)
        answered = (self.confirm(window, reports, confirm) if confirm
                    else reports.step("answered"))
        reports.until(lambda r: r.get("step") == "height" and r["height"] == ready["full"],
                      "the page at its full height again")
        return answered


class AnswerTest(PermissionTest):
    # F6 puts the focus on the bar's text; Tab goes on to Allow, then Block.
    # The stray Return before F6 is the page's: the bar never takes the
    # focus by itself.
    CASES = [
        # name, feature, keys, the key pressed until the bar takes it, answer,
        # what the page sees afterwards (and after a restart), what the file
        # keeps
        ("allow_notifications", "notifications", ["F6", "Tab"], "Return", "granted", "granted",
         "granted"),
        ("block_notifications", "notifications", ["Return", "F6", "Tab", "Tab"], "Return",
         "denied", "denied", "denied"),
        ("dismiss_notifications", "notifications", ["F6", "Escape"], None, "denied", "prompt",
         None),
        ("allow_location", "geolocation", ["F6", "Tab"], "space", "granted", "granted",
         "granted"),
        ("block_location", "geolocation", ["F6", "Tab", "Tab"], "Return", "denied", "denied",
         "denied"),
    ]
    NOTIFICATION_PERMISSION = {"granted": "granted", "denied": "denied", "prompt": "default"}

    def test_answers_given_with_the_keyboard_are_remembered_across_a_restart(self):
        for name, feature, keys, confirm, answer, state, kept in self.CASES:
            with self.subTest(name), RemoteServer() as server:
                self.new_home()
                server.pages["/"] = asking_page(feature)
                app, window, reports, ready = self.open_page(server)
                self.assertEqual((ready["state"], ready["notification"]), ("prompt", "default"))
                self.ask(window, reports, ready)
                answered = self.answer_with(window, reports, ready, keys, confirm)
                self.assertEqual(answered["answer"], answer)
                self.assertEqual(answered["state"], state)
                expected_file = None
                if kept:
                    expected_file = {"version": 1,
                                     "origins": {self.origin(server): {feature: kept}}}
                self.assertEqual(self.remembered(), expected_file)
                self.stop(app, server)

                # The same user again: a request gets the answer without a bar.
                # (Before it asks, the page sees a refusal as "prompt": the
                # engine hides refusals from pages that have not asked yet.)
                app, window, reports, ready = self.open_page(server)
                before = "prompt" if state == "denied" else state
                self.assertEqual(ready["state"], before)
                self.assertEqual(ready["notification"], self.NOTIFICATION_PERMISSION[
                    before if feature == "notifications" else "prompt"])
                if kept:
                    display.key(window, "a")
                    answered = reports.step("answered")
                    self.assertEqual(answered["answer"], answer)
                    self.assertEqual(answered["height"], ready["full"], "no bar came up")
                    self.assertEqual(answered["state"], state)
                    self.assertEqual(answered["notification"], self.NOTIFICATION_PERMISSION[
                        state if feature == "notifications" else "prompt"])
                else:
                    # Dismissed is not answered: the bar comes up again.
                    self.ask(window, reports, ready)
                    answered = self.answer_with(window, reports, ready, ["F6", "Escape"])
                    self.assertEqual(answered["answer"], "denied")
                self.stop(app, server)

    def test_a_corrupt_answers_file_is_ignored_then_replaced(self):
        with RemoteServer() as server:
            self.remember('{"version": 1, "origins": {"%s": {"notifications": "granted"'
                          % self.origin(server))
            server.pages["/"] = asking_page()
            app, window, reports, ready = self.open_page(server)
            self.assertEqual(ready["notification"], "default")
            self.ask(window, reports, ready)
            answered = self.answer_with(window, reports, ready, ["F6", "Tab"], "Return")
            self.assertEqual(answered["answer"], "granted")
            self.assertEqual(self.remembered(), {
                "version": 1, "origins": {self.origin(server): {"notifications": "granted"}}})
            self.stop(app, server)
        self.assertIn(f"quorvane-organizer: ignoring the permission answers in "
                      f"{self.answers_file}: not JSON", app.stderr)


class QuestionLifetimeTest(PermissionTest):
    def test_a_page_that_navigates_away_takes_its_question_with_it(self):
        leave = threading.Event()
        with RemoteServer() as server:
            server.pages["/"] = asking_page(before_asking="""
                fetch('/leave').then(() => { location.href = '/next'; });""")
            server.pages["/leave"] = lambda handler: (
                leave.wait(60), (200, "text/plain", "go"))[1]
            server.pages["/next"] = asking_page()
            app, window, reports, ready = self.open_page(server)
            self.ask(window, reports, ready)
            leave.set()
            # The next page comes up without the bar (its first report may
            # still see the old layout).
            arrived = reports.until(lambda r: r.get("path") == "/next", "the next page")
            if arrived["height"] != ready["full"]:
                reports.until(lambda r: r.get("height") == ready["full"],
                              "the next page at its full height")
            self.assertNotEqual(arrived["notification"], "granted")
            self.assertIsNone(self.remembered(), "the question went unanswered")
            self.stop(app, server)

            # Refused, not remembered: on the next run the page is asked anew.
            server.pages["/"] = asking_page()
            app, window, reports, ready = self.open_page(server)
            self.assertEqual(ready["notification"], "default")
            self.ask(window, reports, ready)
            answered = self.answer_with(window, reports, ready, ["F6", "Tab"], "Return")
            self.assertEqual(answered["answer"], "granted")
            self.assertEqual(self.remembered(), {
                "version": 1, "origins": {self.origin(server): {"notifications": "granted"}}})
            self.stop(app, server)

    ONE_AT_A_TIME = """<!DOCTYPE html><html><body style="margin:0">
    <script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    const full = innerHeight;
    addEventListener('resize', () => report({step: 'height', height: innerHeight}));
    const where = () => new Promise((resolve) => navigator.geolocation.getCurrentPosition(
        () => resolve('granted'),
        (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'granted')));
    addEventListener('keydown', (e) => {
      if (e.key !== 'a') return;
      Notification.requestPermission().then(
          (answer) => report({step: 'answered', feature: 'notifications', answers: [answer]}));
      // The same question twice while it is open.
      Promise.all([where(), where()]).then(
          (answers) => report({step: 'answered', feature: 'geolocation', answers}));
    });
    report({step: 'ready', full});
    </script></body></html>"""

    def test_questions_come_one_at_a_time(self):
        with RemoteServer() as server:
            server.pages["/"] = self.ONE_AT_A_TIME
            app, window, reports, ready = self.open_page(server)
            bar_up = self.ask(window, reports, ready)["height"]
            display.key(window, "F6", "Tab")  # Allow, for the first bar
            first = self.confirm(window, reports)
            # The next bar, as every bar, has to be reached with F6.
            display.key(window, "F6", "Tab", "Tab")  # Block
            second = self.confirm(window, reports)
            reports.until(lambda r: r.get("step") == "height" and r["height"] == ready["full"],
                          "the page at its full height again")
            self.stop(app, server)
        heights = {r["height"] for r in reports.log if r.get("step") == "height"}
        self.assertEqual(heights, {bar_up, ready["full"]}, "never two bars at once")
        self.assertEqual(first["answers"], ["granted"] * len(first["answers"]))
        self.assertEqual(second["answers"], ["denied"] * len(second["answers"]))
        self.assertEqual(sorted([first["feature"], second["feature"]]),
                         ["geolocation", "notifications"])
        self.assertEqual(self.remembered(), {"version": 1, "origins": {self.origin(server): {
            first["feature"]: "granted", second["feature"]: "denied"}}})


class OtherRequestsTest(PermissionTest):
    PAGE = """<!DOCTYPE html><html><body style="margin:0">
    <button id="ask" style="position:fixed;inset:0;width:100%;height:100%">ask</button>
    <script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    const ask = document.getElementById('ask');
    const outcomes = {};
    const done = (name, outcome) => {
      outcomes[name] = outcome;
      if (Object.keys(outcomes).length === 2) {
        report({step: 'answered', outcomes, height: innerHeight, full: window.full,
                notification: Notification.permission});
      }
    };
    document.addEventListener('pointerlockchange',
        () => done('pointer_lock', document.pointerLockElement ? 'locked' : 'unlocked'));
    document.addEventListener('pointerlockerror', () => done('pointer_lock', 'refused'));
    ask.addEventListener('click', () => {
      ask.requestPointerLock();
      navigator.clipboard.readText().then(() => done('clipboard', 'read'),
                                          (e) => done('clipboard', e.name));
    });
    window.full = innerHeight;
    ask.focus();
    report({step: 'ready'});
    </script></body></html>"""

    def test_other_requests_are_refused_without_asking(self):
        with RemoteServer() as server:
            server.pages["/"] = self.PAGE
            app, window, reports, _ = self.open_page(server)
            # The engine would lock the pointer of a page that asks, unasked.
            display.key(window, "Return")
            answered = reports.step("answered")
            self.assertEqual(answered["outcomes"],
                             {"pointer_lock": "refused", "clipboard": "NotAllowedError"})
            self.assertEqual(answered["height"], answered["full"], "no bar came up")
            self.assertIsNone(self.remembered())
            self.stop(app, server)


class KeysMeantForThePageTest(PermissionTest):
    """The bar never answers keys typed for the page: it never takes the
    focus, and Tab from the page's last field does not reach it."""

    # Typed as fast as a user types (20 ms apart), with what answered the
    # bar before (Tab, Return; Tab, space); "z" ends it.
    BURST = ["Tab", "Return", "space", "Tab", "space", "Return", "z"]
    REACHED = ["Tab", "Enter", " ", "Tab", " ", "Enter", "z"]

    @staticmethod
    def type_fast(window, keys):
        display.run("xdotool", "windowfocus", "--sync", str(window))
        display.run("xdotool", "key", "--delay", "20", *keys)

    def test_keys_typed_as_the_bar_appears_reach_the_page_and_answer_nothing(self):
        for feature in ("notifications", "geolocation"):
            for when in ("just after it appears", "while it comes up"):
                with self.subTest(feature=feature, when=when), RemoteServer() as server:
                    self.new_home()
                    server.pages["/"] = asking_page(feature)
                    app, window, reports, ready = self.open_page(server)
                    if when == "just after it appears":
                        self.ask(window, reports, ready)
                        self.type_fast(window, self.BURST)
                    else:
                        self.type_fast(window, ["a"] + self.BURST)
                        self.bar_up(reports, ready)
                    typed = reports.step("typed")
                    self.assertEqual(typed["keys"], self.REACHED, "every key was the page's")
                    self.assertLess(typed["height"], ready["full"], "the bar still asks")
                    # (The engine may answer "denied" about the location
                    # while a request of it waits.)
                    self.assertNotEqual(typed["state"], "granted")
                    self.assertEqual(typed["notification"], "default")
                    self.assertFalse([r for r in reports.pending if r.get("step") == "answered"])
                    self.assertIsNone(self.remembered())
                    self.stop(app, server)


class UnwantedQuestionsTest(PermissionTest):
    # Asks for the location as it loads, with nothing pressed, and for
    # notifications too (which the engine itself refuses then).
    ON_LOAD = asking_page("geolocation").replace("document.getElementById('field').focus();", """
        document.getElementById('field').focus();
        Promise.all([requests.geolocation(), requests.notifications()]).then(
            ([where, notify]) => report({step: 'unasked', where, notify, height: innerHeight}));""")

    def test_a_request_made_without_the_user_is_refused_without_a_bar(self):
        with RemoteServer() as server:
            server.pages["/"] = self.ON_LOAD
            app, window, reports, ready = self.open_page(server)
            unasked = reports.step("unasked")
            self.assertEqual((unasked["where"], unasked["notify"]), ("denied", "denied"))
            self.assertEqual(unasked["height"], ready["full"], "no bar came up")
            self.assertIsNone(self.remembered(), "a refusal for now is not kept")
            self.stop(app, server)

    def test_a_closed_question_is_not_asked_again_until_the_page_goes(self):
        with RemoteServer() as server:
            server.pages["/"] = asking_page()
            app, window, reports, ready = self.open_page(server)
            self.ask(window, reports, ready)
            self.assertEqual(self.answer_with(window, reports, ready, ["F6", "Escape"])["answer"],
                             "denied")
            # Asked again and again: refused at once, no bar.
            for _ in range(3):
                display.key(window, "a")
                again = reports.step("answered")
                self.assertEqual((again["answer"], again["height"]), ("denied", ready["full"]))
            self.assertIsNone(self.remembered(), "closed is not an answer to keep")
            # The page loaded again may ask again.
            display.key(window, "F5")
            ready = reports.step("ready")
            self.ask(window, reports, ready)
            self.assertEqual(self.answer_with(window, reports, ready, ["F6", "Escape"])["answer"],
                             "denied")
            self.stop(app, server)


class FrameQueryTest(PermissionTest):
    TOP = """<!DOCTYPE html><html><body>
    <iframe src="%s/frame"></iframe>
    <script>
    navigator.permissions.query({name: 'notifications'}).then((s) => fetch('/report',
        {method: 'POST', body: JSON.stringify({step: 'top', state: s.state,
                                               notification: Notification.permission})}));
    </script></body></html>"""
    FRAME = """<!DOCTYPE html><html><body><script>
    navigator.permissions.query({name: 'notifications'}).then((s) => fetch('/report',
        {method: 'POST', body: JSON.stringify({step: 'frame', origin: location.origin,
                                               state: s.state,
                                               notification: Notification.permission})}));
    </script></body></html>"""

    def test_a_frame_of_another_origin_hears_what_it_would_get(self):
        with RemoteServer() as server:
            self.remember({"version": 1,
                           "origins": {self.origin(server): {"notifications": "granted"}}})
            other = self.origin(server).replace("127.0.0.1", "localhost")
            server.pages["/"] = self.TOP % other
            server.pages["/frame"] = self.FRAME
            app = self.start(server)
            reports = Reports(server)
            top, frame = reports.step("top"), reports.step("frame")
            self.assertEqual((top["state"], top["notification"]), ("granted", "granted"))
            self.assertEqual(frame["origin"], other)
            # The engine refuses such a frame notifications: it never asks.
            self.assertEqual((frame["state"], frame["notification"]), ("denied", "default"))
            self.stop(app, server)


OTHER_WINDOW = """import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Another program")
window.set_default_size(400, 300)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class NotificationServer(StandIn):
    """tests/e2e/notification_server.py on a bus, read line by line."""

    def __init__(self, bus):
        super().__init__("notification_server.py", bus)


class NotificationTest(PermissionTest):
    # Shows and closes notifications as the test says (through /next), and
    # reports what becomes of them.
    PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    const shown = {};
    navigator.permissions.query({name: 'notifications'}).then(async (s) => {
      report({step: 'ready', notification: Notification.permission, state: s.state});
      for (;;) {
        const command = await (await fetch('/next')).json();
        if (command.show) {
          const {title, body, tag} = command.show;
          const n = shown[tag] = new Notification(title, {body, tag});
          n.onshow = () => report({step: 'shown', tag});
          n.onclick = () => report({step: 'clicked', tag, title: n.title});
          n.onclose = () => report({step: 'closed', tag});
        }
        if (command.close) shown[command.close].close();
      }
    });
    </script></body></html>"""
    TITLE = "Rappel : réunion d'équipe"
    BODY = "Salle 2 à 10 h — apportez le dossier « Budget » & <les notes>"
    # As the server reads markup in bodies.
    BODY_SENT = "Salle 2 à 10 h — apportez le dossier « Budget » &amp; &lt;les notes&gt;"

    def setUp(self):
        super().setUp()
        self.bus = PrivateBus().__enter__()
        self.addCleanup(self.bus.__exit__, None, None, None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.notifications = NotificationServer(self.bus)
        self.addCleanup(self.notifications.close)
        self.commands = queue.Queue()

    def start_granted(self, server):
        """The program on the page, with notifications granted on an earlier run."""
        self.remember({"version": 1,
                       "origins": {self.origin(server): {"notifications": "granted"}}})
        server.pages["/"] = self.PAGE
        server.pages["/next"] = lambda handler: (
            200, "application/json", json.dumps(self.next_command()))
        app = self.start(server)
        reports = Reports(server)
        ready = reports.step("ready")
        self.assertEqual((ready["notification"], ready["state"]), ("granted", "granted"))
        return app, reports

    def next_command(self):
        """The test's next command for the page; none (the page asks again)
        when the test has given none within a minute."""
        try:
            return self.commands.get(timeout=60)
        except queue.Empty:
            return {}

    def show(self, reports, tag, title, body):
        """Has the page show one; returns what the server got."""
        self.commands.put({"show": {"title": title, "body": body, "tag": tag}})
        sent = self.notifications.next(lambda r: r.get("call") == "Notify", "notification")
        self.assertEqual(reports.step("shown"), {"step": "shown", "tag": tag})
        return sent

    def focused_window(self):
        return int(display.run("xdotool", "getwindowfocus").strip())

    def until_focused(self, window, timeout=20):
        wait_until(lambda: self.focused_window() == window, f"window {window} to get the focus",
                   timeout, describe=lambda: f"{self.focused_window()} has it")

    def startup_id(self, window):
        """The window's _NET_STARTUP_ID: the startup-notification id (the
        activation token) it last came forward with, if any."""
        out = display.run("xprop", "-id", str(window), "_NET_STARTUP_ID", check=False)
        if "=" not in out:
            return None
        return json.loads(out.split("=", 1)[1].strip())

    def test_a_notification_reaches_the_desktop_and_its_click_brings_the_window_forward(self):
        with RemoteServer() as server:
            app, reports = self.start_granted(server)
            window = app.main_window()
            # Another program's window takes the focus before each click.
            other = subprocess.Popen([SYSTEM_PYTHON, "-c", OTHER_WINDOW],
                                     env={**os.environ, **display.env()})
            self.addCleanup(other.wait, 10)
            self.addCleanup(other.terminate)
            other_window = display.find_windows("^Another program$")[0]

            # A server that sends no token, then one of the protocol's
            # version 1.2, which sends the click's token just before it (as
            # GNOME Shell does on X11: a startup-notification id, whose time,
            # 0 here, is none). The window comes forward with the token it
            # was given, and only then with one.
            clicks = [("older", None), ("reminder", "gnome-shell/Quorvane Organizer/1-2-h_TIME0")]
            came_with = self.startup_id(window)  # none, unless the program was started with one
            for tag, token in clicks:
                with self.subTest(token=token):
                    display.run("xdotool", "windowfocus", "--sync", str(other_window))
                    self.until_focused(other_window)
                    sent = self.show(reports, tag, self.TITLE, self.BODY)
                    self.assertEqual((sent["summary"], sent["body"]),
                                     (self.TITLE, self.BODY_SENT))
                    self.assertEqual((sent["app_name"], sent["icon"], sent["replaces_id"]),
                                     ("Quorvane Organizer", "quorvane-organizer", 0))
                    self.assertEqual(sent["hints"].get("desktop-entry"), "quorvane-organizer",
                                     "the launcher entry's name, for the desktop to show whose "
                                     "it is")
                    self.assertIn("default", sent["actions"][::2])

                    if token:
                        self.notifications.send({"emit": "ActivationToken", "signature": "(us)",
                                                 "args": [sent["id"], token]})
                    self.notifications.send({"emit": "ActionInvoked", "signature": "(us)",
                                             "args": [sent["id"], "default"]})
                    self.assertEqual(reports.step("clicked"),
                                     {"step": "clicked", "tag": tag, "title": self.TITLE})
                    self.until_focused(window)
                    came_with = token or came_with
                    self.assertEqual(self.startup_id(window), came_with)
            self.stop(app, server)

    def test_closing_on_either_side_closes_on_the_other_and_a_tag_replaces(self):
        with RemoteServer() as server:
            app, reports = self.start_granted(server)
            first = self.show(reports, "a", "Première", "une")
            self.commands.put({"close": "a"})
            closed = self.notifications.next(lambda r: r.get("call") == "CloseNotification",
                                             "the page's close")
            self.assertEqual(closed["id"], first["id"])

            second = self.show(reports, "b", "Deuxième", "deux")
            self.notifications.send({"emit": "NotificationClosed", "signature": "(uu)",
                                     "args": [second["id"], 2]})  # dismissed by the user
            self.assertEqual(reports.until(
                lambda r: r == {"step": "closed", "tag": "b"}, "the server's close")["tag"], "b")

            third = self.show(reports, "c", "Troisième", "trois")
            again = self.show(reports, "c", "Troisième, bis", "trois encore")
            self.assertEqual((again["replaces_id"], again["summary"]),
                             (third["id"], "Troisième, bis"))
            self.stop(app, server)

    def hold_answers(self, holding):
        """Has the server keep its answers to Notify, with their ids, or
        send those it kept."""
        self.notifications.send({"hold": holding})
        self.notifications.next(lambda r: r.get("holding") == holding, "the server's hold")

    def test_a_close_or_a_replacement_before_the_server_answers_waits_for_the_id(self):
        with RemoteServer() as server:
            app, reports = self.start_granted(server)
            # A busy server: the page closes one and replaces another by its
            # tag before the server has said which they are.
            self.hold_answers(True)
            first = self.show(reports, "a", "Première", "une")
            self.commands.put({"close": "a"})
            reports.until(lambda r: r == {"step": "closed", "tag": "a"}, "the page's close")
            third = self.show(reports, "c", "Troisième", "trois")
            self.commands.put({"show": {"title": "Troisième, bis", "body": "trois encore",
                                        "tag": "c"}})
            reports.until(lambda r: r == {"step": "shown", "tag": "c"}, "the replacement")
            self.hold_answers(False)
            calls = [self.notifications.next(
                lambda r: r.get("call") in ("Notify", "CloseNotification"), "a call")
                for _ in range(2)]
            self.assertEqual(calls[0], {"call": "CloseNotification", "id": first["id"]})
            self.assertEqual((calls[1]["call"], calls[1]["replaces_id"], calls[1]["summary"]),
                             ("Notify", third["id"], "Troisième, bis"))
            self.stop(app, server)


if __name__ == "__main__":
    unittest.main()
