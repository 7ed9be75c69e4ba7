"""The window as a desktop keeps it: its size, whether it was maximized and
where it stood, from one run to the next, and full screen with F11 beside a
page's own full screen (a video's button). The real program under Xvfb with a
window manager (openbox: only one maximizes and makes full screen), against a
loopback server."""

import json
import os
import shutil
import tempfile
import time
import unittest

from qv import (PATIENCE, PRODUCT, SYSTEM_PYTHON, Display, Program, RemoteServer, Reports,
                WindowManager, patience)

SCREEN = (1920, 1080)


def setUpModule():
    global display, manager
    display = Display(f"{SCREEN[0]}x{SCREEN[1]}x24").__enter__()
    manager = WindowManager(display).__enter__()


def tearDownModule():
    manager.__exit__(None, None, None)
    display.__exit__(None, None, None)


PAGE = """<!DOCTYPE html><html><body style="margin: 0">
<button id=video style="width: 300px; height: 200px">full screen</button>
<style>#video:fullscreen { background: black; }</style>
<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const button = document.getElementById('video');
button.onclick = () => button.requestFullscreen();
document.addEventListener('fullscreenchange', () => report({
  fullscreenchange: document.fullscreenElement ? document.fullscreenElement.id : null,
  matches: button.matches(':fullscreen')}));
addEventListener('keydown', (e) => report({keydown: e.key}));
report({ready: true});
</script></body></html>"""


def wait_for(condition, what, timeout=PATIENCE):
    deadline = time.monotonic() + patience(timeout)
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"{what} did not happen")


def geometry(window):
    """(x, y, width, height) of the window's inside, on the screen."""
    out = display.run("xdotool", "getwindowgeometry", "--shell", str(window))
    box = dict(line.split("=", 1) for line in out.split())
    return int(box["X"]), int(box["Y"]), int(box["WIDTH"]), int(box["HEIGHT"])


def size(window):
    return geometry(window)[2:]


def set_maximized(window, maximized):
    """Asks the window manager to maximize the window, or to stop, as a
    panel's window menu does (the EWMH request, through GDK)."""
    script = (
        "import sys, gi\n"
        "gi.require_version('Gdk', '3.0')\n"
        "gi.require_version('GdkX11', '3.0')\n"
        "from gi.repository import Gdk, GdkX11\n"
        "display = Gdk.Display.get_default()\n"
        "window = GdkX11.X11Window.foreign_new_for_display(display, int(sys.argv[1]))\n"
        "window.maximize() if sys.argv[2] == '1' else window.unmaximize()\n"
        "display.flush()\n")
    display.run(SYSTEM_PYTHON, "-c", script, str(window), "1" if maximized else "0")


MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
FULLSCREEN = "_NET_WM_STATE_FULLSCREEN"


class RememberTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.state_file = os.path.join(self.home, ".local/share/com.quorvane.organizer",
                                       "window-state.json")
        self.server = self.enterContext(RemoteServer())
        self.server.pages["/"] = PAGE

    def start(self):
        app = self.enterContext(Program(PRODUCT, display, self.server.url, home=self.home))
        return app, app.main_window()

    def test_a_resize_a_move_and_a_maximize_are_kept_across_restarts(self):
        app, window = self.start()
        # A first start opens at the default size, and has nothing saved yet.
        wait_for(lambda: size(window) == (1280, 800), "the default size")
        self.assertFalse(os.path.exists(self.state_file))
        display.run("xdotool", "windowsize", "--sync", str(window), "1000", "700")
        display.run("xdotool", "windowmove", "--sync", str(window), "150", "120")
        wait_for(lambda: size(window) == (1000, 700), "the resize")
        where = geometry(window)[:2]
        self.assertEqual(app.close(), 0)
        self.assertNotIn("window state", app.stderr)
        with open(self.state_file) as f:
            saved = json.load(f)
        self.assertEqual((saved["width"], saved["height"], saved["maximized"]), (1000, 700, False))

        # The next start is where the last one ended; maximized there, it
        # remembers that, and still the size to go back to.
        app, window = self.start()
        wait_for(lambda: geometry(window) == (*where, 1000, 700), "the window where it was")
        set_maximized(window, True)
        wait_for(lambda: MAXIMIZED <= manager.states(window), "maximized")
        self.assertEqual(app.close(), 0)

        app, window = self.start()
        wait_for(lambda: MAXIMIZED <= manager.states(window), "maximized again")
        set_maximized(window, False)
        wait_for(lambda: size(window) == (1000, 700), "the size from before the maximize")
        self.assertEqual(app.close(), 0)

    def test_a_damaged_file_gives_the_defaults_and_says_so(self):
        os.makedirs(os.path.dirname(self.state_file))
        with open(self.state_file, "w") as f:
            f.write('{"width": 1000, "height"')
        app, window = self.start()
        wait_for(lambda: size(window) == (1280, 800), "the default size")
        self.assertEqual(app.close(), 0)
        self.assertIn(f"ignoring the window state in {self.state_file}: not JSON", app.stderr)
        # Closing wrote a good one in its place.
        with open(self.state_file) as f:
            self.assertEqual(json.load(f)["width"], 1280)


class FullScreenTest(unittest.TestCase):
    def setUp(self):
        self.server = self.enterContext(RemoteServer())
        self.server.pages["/"] = PAGE
        self.app = self.enterContext(Program(PRODUCT, display, self.server.url))
        self.window = self.app.main_window()
        self.reports = Reports(self.server, describe=self.app.describe)
        self.reports.until(lambda r: r.get("ready"), "the page")

    def fullscreen(self):
        return FULLSCREEN in manager.states(self.window)

    def key(self, name):
        display.key(self.window, name)

    def press_the_pages_button(self):
        x, y, _, _ = geometry(self.window)
        display.run("xdotool", "mousemove", "--sync", str(x + 100), str(y + 100))
        display.run("xdotool", "click", "1")

    def page_fullscreen(self, element):
        report = self.reports.until(lambda r: "fullscreenchange" in r, "a fullscreenchange")
        self.assertEqual(report, {"fullscreenchange": element, "matches": element is not None})

    def test_f11_both_ways_and_escape_leaves_only_the_pages_full_screen(self):
        self.key("F11")
        wait_for(self.fullscreen, "full screen")
        wait_for(lambda: size(self.window) == SCREEN, "the whole screen")
        # Escape is the page's: the window stays full screen.
        self.key("Escape")
        self.reports.until(lambda r: r.get("keydown") == "Escape", "the page's Escape")
        self.assertTrue(self.fullscreen())
        # The page's own full screen inside it comes and goes; the window's stays.
        self.press_the_pages_button()
        self.page_fullscreen("video")
        self.key("Escape")
        self.page_fullscreen(None)
        self.assertTrue(self.fullscreen())
        self.key("F11")
        wait_for(lambda: not self.fullscreen(), "leaving full screen")
        wait_for(lambda: size(self.window) == (1280, 800), "the size from before")
        # F11 itself is no page full screen: nothing of it reached the page.
        self.assertFalse([r for r in self.reports.pending if "fullscreenchange" in r],
                         self.reports.pending)

        # A page's full screen from the window as it was: Escape leaves both.
        self.press_the_pages_button()
        self.page_fullscreen("video")
        wait_for(self.fullscreen, "the page's full screen")
        self.key("Escape")
        self.page_fullscreen(None)
        wait_for(lambda: not self.fullscreen(), "the window back")
        # And F11 leaves it too, as in browsers.
        self.press_the_pages_button()
        self.page_fullscreen("video")
        self.key("F11")
        self.page_fullscreen(None)
        wait_for(lambda: not self.fullscreen(), "the window back after F11")
        self.assertEqual(self.app.close(), 0)


if __name__ == "__main__":
    unittest.main()
