"""The window, application and webview operations that read the screen, and
the window's own events, from the harness's local page: the real program
under Xvfb (a screen size of its own, so that nothing matches by chance),
checked against what the X server reports."""

import re
import threading
import time
import unittest

from qv import HARNESS, PATIENCE, Display, PrivateBus, Program, RemoteServer, patience, run_plan
from test_theme import FakePortal

SCREEN = (1366, 768)


def setUpModule():
    global display
    display = Display("%dx%dx24" % SCREEN).__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def screen_size():
    out = display.run("xdpyinfo")
    width, height = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", out).groups()
    return int(width), int(height)


def pointer():
    out = display.run("xdotool", "getmouselocation", "--shell")
    place = dict(line.split("=", 1) for line in out.split())
    return int(place["X"]), int(place["Y"])


def missing_key(operation, key):
    command = "plugin:window|" + operation
    return (f"invalid args `{key}` for command `{command}`: command {command} missing required "
            f"key {key}")


class Gates:
    """Pages at /gate?n=<name> answer once the test opens that gate: a plan
    step that fetches one waits there for what the test does meanwhile."""

    def __init__(self, server):
        self.events = {}
        self.lock = threading.Lock()
        server.pages["/gate"] = self.serve

    def event(self, name):
        with self.lock:
            return self.events.setdefault(name, threading.Event())

    def serve(self, handler):
        name = handler.path.split("n=", 1)[1]
        self.event(name).wait(60)
        return (200, "text/plain", "open")

    def open(self, name):
        self.event(name).set()


# A plan step that waits at the gate named %s.
GATE_JS = "await fetch(String(await Q.invoke('get_server_url')) + 'gate?n=%s');"


class ScreenReads(unittest.TestCase):
    def test_monitor_at_a_point_against_the_screen(self):
        width, height = screen_size()
        self.assertEqual((width, height), SCREEN)
        # The toolkit's model name for the monitor may be anything.
        monitor = {"position": {"x": 0, "y": 0}, "size": {"width": width, "height": height},
                   "scaleFactor": 1}
        # (x, y) and the monitor there: the screen's corners are in it, a
        # pixel past any edge in none.
        points = [((0, 0), monitor), ((width - 1, height - 1), monitor),
                  ((width // 2, 7), monitor), ((width, 0), None), ((0, height), None),
                  ((-1, 10), None), ((10, -1), None), ((-100000, -100000), None)]
        steps = [{"id": f"at {x},{y}", "cmd": "plugin:window|monitor_from_point",
                  "args": {"x": x, "y": y}} for (x, y), _ in points]
        steps += [
            {"id": "current", "cmd": "plugin:window|current_monitor"},
            {"id": "no y", "cmd": "plugin:window|monitor_from_point", "args": {"x": 1}},
            {"id": "no args", "cmd": "plugin:window|monitor_from_point"},
            {"id": "fraction", "cmd": "plugin:window|monitor_from_point",
             "args": {"x": 1.5, "y": 2}},
            {"id": "text", "cmd": "plugin:window|monitor_from_point", "args": {"x": "1", "y": 2}},
        ]
        with RemoteServer() as server:
            results, status = run_plan(steps, display, server)
        self.assertEqual(status, 0)
        def unnamed(answer):
            return {k: v for k, v in answer.items() if k != "name"} if answer else answer

        for (x, y), expected in points:
            got = results[f"at {x},{y}"]
            self.assertIn("ok", got)
            self.assertEqual(unnamed(got["ok"]), expected, got)
        self.assertEqual(results["at 0,0"]["ok"], results["current"]["ok"])
        self.assertEqual(results["no y"].get("err"), missing_key("monitor_from_point", "y"))
        self.assertEqual(results["no args"].get("err"), missing_key("monitor_from_point", "x"))
        for step in ("fraction", "text"):
            self.assertRegex(results[step].get("err", ""),
                             r"^invalid args `x` for command `plugin:window\|monitor_from_point`: ")

    def test_cursor_position_is_where_the_x_server_has_the_pointer(self):
        with RemoteServer() as server:
            results, status = run_plan([{"id": "read", "cmd": "plugin:window|cursor_position"},
                                        {"id": "helper", "js": "return await Q.window.cursorPosition();"}],
                                       display, server)
        self.assertEqual(status, 0)
        x, y = pointer()
        self.assertEqual(results["read"].get("ok"), {"x": x, "y": y}, results["read"])
        self.assertEqual(results["helper"].get("ok"), {"x": x, "y": y}, results["helper"])


class OtherPlatforms(unittest.TestCase):
    def test_answers_for_what_this_platform_has_not(self):
        steps = [
            {"id": "activity", "cmd": "plugin:window|activity_name"},
            {"id": "scene", "cmd": "plugin:window|scene_identifier"},
            {"id": "several windows", "cmd": "plugin:app|supports_multiple_windows"},
            {"id": "devtools", "cmd": "plugin:webview|internal_toggle_devtools"},
            {"id": "helpers", "js": """
return [await Q.window.activityName(), await Q.window.sceneIdentifier(),
        await Q.app.supportsMultipleWindows(), await Q.webview.internalToggleDevtools()];"""},
        ]
        with RemoteServer() as server:
            results, status = run_plan(steps, display, server)
            self.assertEqual(status, 0)
        expected = {"activity": None, "scene": None, "several windows": True, "devtools": None}
        for step, value in expected.items():
            self.assertEqual(results[step].get("ok", "missing"), value, results[step])
        self.assertEqual(results["helpers"].get("ok"), [None, None, True, None])


    def test_devtools_toggle_opens_the_inspector_when_enabled(self):
        # The inspector is a page of its own: its web process shows up on the
        # display as a second window of the engine's.
        with RemoteServer() as server:
            gates = Gates(server)
            server.plan = [{"id": "ready", "js": "return 1;"},
                           {"id": "wait", "js": GATE_JS % "counted"},
                           {"id": "open", "cmd": "plugin:webview|internal_toggle_devtools"}]
            with Program(HARNESS, display, server.url, env={"QUORVANE_DEVTOOLS": "1"}) as app:
                server.wait_result("ready")
                before = engine_windows()
                gates.open("counted")
                self.assertEqual(server.wait_result("open").get("ok", "missing"), None)
                deadline = time.monotonic() + patience()
                while engine_windows() <= before and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertGreater(engine_windows(), before, display.window_names())
                server.wait_done()
                self.assertEqual(app.close(), 0)


def engine_windows():
    return sum(1 for name in display.window_names() if "'WebKitWebProcess'" in name)


# The page's listeners post what they get to the server, by channel, one
# after the other: each application listener is registered before the page
# listener of the same event, so whatever it posts arrives first.
LISTEN_JS = """
const base = String(await Q.invoke('get_server_url'));
let chain = Promise.resolve();
const post = (channel, e) => {
  const body = JSON.stringify({event: e.event, payload: e.payload});
  chain = chain.then(() => fetch(base + channel, {method: 'POST', body}));
};
const names = ['quorvane://resize', 'quorvane://move', 'quorvane://focus', 'quorvane://blur'];
self.qvApp = {};
for (const name of names) {
  self.qvApp[name] = await Q.app.registerListener(name, (e) => post('app-event', e));
  await Q.event.listen(name, (e) => post('listen-event', e));
}
return await Q.window.innerSize();
"""


THEME_JS = """
const base = String(await Q.invoke('get_server_url'));
await Q.app.registerListener('quorvane://theme-changed', (e) => fetch(base + 'theme-event',
    {method: 'POST', body: JSON.stringify(e)}));
return await Q.window.theme();
"""


class WindowEvents(unittest.TestCase):
    def events(self, server, channel, until, timeout=PATIENCE):
        """What `channel` received, up to and with the first that `until` takes."""
        got = []
        deadline = time.monotonic() + patience(timeout)
        while True:
            message = server.take_within("/" + channel, max(0.1, deadline - time.monotonic()))
            got.append(message)
            if until(message):
                return got

    def test_listeners_see_resize_and_move(self):
        with RemoteServer() as server:
            gates = Gates(server)
            server.plan = [
                {"id": "unknown", "cmd": "plugin:app|register_listener",
                 "args": {"event": "quorvane://back-button"}},
                {"id": "listen", "js": LISTEN_JS},
                {"id": "wait", "js": GATE_JS % "removal"},
                {"id": "remove", "js": "await Q.app.removeListener(self.qvApp['quorvane://resize']);"},
            ]
            with Program(HARNESS, display, server.url) as app:
                window = app.main_window()
                unknown = server.wait_result("unknown")
                self.assertRegex(unknown.get("err", ""),
                                 r'^unknown application event "quorvane://back-button" \(known: '
                                 r'quorvane://resize, quorvane://move, ')
                listening = server.wait_result("listen")
                before = listening["ok"]

                # A drag-resize (above the window's minimum size): many sizes in
                # a row; the page hears of the last one, in physical pixels, and
                # of no size the window never had.
                sizes = [(900 + 7 * i, 650 + 5 * i) for i in range(12)]
                for width, height in sizes:
                    display.run("xdotool", "windowsize", str(window), str(width), str(height))
                last = {"width": sizes[-1][0], "height": sizes[-1][1]}
                had = [before] + [{"width": w, "height": h} for w, h in sizes]
                for channel in ("app-event", "listen-event"):
                    got = self.events(server, channel, lambda m: m["payload"] == last)
                    for message in got:
                        if message["event"] == "quorvane://resize":
                            self.assertIn(message["payload"], had, got)

                display.run("xdotool", "windowmove", str(window), "31", "47")
                for channel in ("app-event", "listen-event"):
                    self.events(server, channel, lambda m: m["event"] == "quorvane://move"
                                and m["payload"] == {"x": 31, "y": 47})

                # Once removed, the application listener hears nothing more;
                # the page's own listener, delivered with it, still does.
                gates.open("removal")
                self.assertIn("ok", server.wait_result("remove"))
                display.run("xdotool", "windowsize", str(window), "1000", "700")
                self.events(server, "listen-event",
                            lambda m: m["payload"] == {"width": 1000, "height": 700})
                for message in self.drain(server, "app-event"):
                    self.assertNotEqual(message["event"], "quorvane://resize", message)
                server.wait_done()
                self.assertEqual(app.close(), 0)

    def test_a_listener_sees_the_desktop_colour_scheme_change(self):
        # A fake desktop portal on a private bus switches the scheme; the
        # page starts light (the portal prefers light), as the toolkit does.
        with PrivateBus() as bus, FakePortal(bus, 2) as portal, RemoteServer() as server:
            server.plan = [{"id": "listen", "js": THEME_JS}]
            env = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
            with Program(HARNESS, display, server.url, env=env) as app:
                self.assertEqual(server.wait_result("listen").get("ok"), "light")
                for value, theme in ((1, "dark"), (2, "light"), (1, "dark")):
                    portal.command(f"set {value}")
                    self.assertEqual(server.next_post("/theme-event"),
                                     {"event": "quorvane://theme-changed", "payload": theme})
                server.wait_done()
                self.assertEqual(app.close(), 0)

    @staticmethod
    def drain(server, channel):
        got = []
        while True:
            try:
                got.append(server.next_post("/" + channel, 0.01))
            except TimeoutError:
                return got


if __name__ == "__main__":
    unittest.main()
