"""The window as a person uses it, by keyboard and mouse: closing with unsaved
work, reload, back and forward, find in page. The real program under Xvfb
(no window manager) against a loopback server."""

import json
import threading
import time
import unittest

import qv
from qv import PRODUCT, Display, Program, RemoteServer, wait_until


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def page(name, body="", script=""):
    """A page that reports its name, address and how it was shown, each time
    it is (a page kept for going back is shown again without loading)."""
    return f"""<!DOCTYPE html><html><body style="height: 100vh">{body}<script>
const report = (o) => fetch('/report', {{method: 'POST', body: JSON.stringify(o)}});
addEventListener('pageshow', (event) => report({{ctx: {json.dumps(name)}, href: location.href,
    how: event.persisted ? 'back_forward' : performance.getEntriesByType('navigation')[0].type}}));
{script}
</script></body></html>"""


# Reports the page's selection each time it changes: the find bar selects
# what it finds.
SELECTION_REPORT = """
let last = '';
setInterval(() => {
  const selected = String(getSelection());
  if (selected !== last) { last = selected; report({ctx: 'selection', text: selected}); }
}, 50);"""


def wait_for_found(server, word, check=lambda text: None, describe=lambda: ""):
    """Waits until the page's selection is `word` and returns the selections
    seen on the way; `check` sees each one. Other reports (keys the page got)
    are kept for the failure's message."""
    seen = []

    def found():
        try:
            report = server.take_within("/report", 0.5)
        except TimeoutError:
            return False
        if report.get("ctx") != "selection":
            seen.append(report)
            return False
        seen.append(report["text"])
        check(report["text"])
        return report["text"] == word
    wait_until(found, f"{word!r} found", describe=lambda: f"the page saw {seen}{describe()}")
    return [text for text in seen if isinstance(text, str)]


UNSAVED = page("editor", "<textarea></textarea>", """
addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
// The engine asks only pages the user has used.
document.addEventListener('keydown', () => report({ctx: 'typed'}), {once: true});
""")


class CloseTest(unittest.TestCase):
    QUESTION = r"^Leave Quorvane Organizer\?$"

    def open_with_unsaved_work(self, server, app):
        window = app.main_window()
        self.assertEqual(server.next_post("/report")["ctx"], "editor")
        display.run("xdotool", "mousemove", "300", "300", "click", "1")
        display.key(window, "a")
        self.assertEqual(server.next_post("/report")["ctx"], "typed")
        return window

    def test_unsaved_work_asks_stay_or_leave(self):
        with RemoteServer() as server:
            server.pages["/"] = UNSAVED
            with Program(PRODUCT, display, server.url) as app:
                window = self.open_with_unsaved_work(server, app)
                display.close_window(window)
                question = display.find_windows(self.QUESTION)[0]
                transient = display.run("xprop", "-id", str(question), "WM_TRANSIENT_FOR")
                self.assertIn(hex(window), transient, "the question belongs to the window")
                # Escape (and Enter) stay: a stray key loses nothing.
                display.key(question, "Escape")
                wait_until(lambda: not display.run("xdotool", "search", "--onlyvisible", "--name",
                                                   self.QUESTION, check=False).strip(),
                           "the question to go after Escape")
                self.assertIsNone(app.process.poll(), "Stay ended the program")
                self.assertEqual(app.main_window(), window)
                # Asked again, Leave ends the program as a close does.
                display.close_window(window)
                question = display.find_windows(self.QUESTION)[0]
                display.key(question, "alt+l")
                self.assertEqual(app.wait(), 0, app.stderr)

    def test_a_page_without_unsaved_work_closes_at_once(self):
        with RemoteServer() as server:
            server.pages["/"] = page("plain")
            with Program(PRODUCT, display, server.url) as app:
                server.next_post("/report")
                self.assertEqual(app.close(), 0)

    def test_ctrl_w_and_ctrl_q_close_as_the_close_button_does(self):
        for key in ("ctrl+w", "ctrl+q"):
            with self.subTest(key), RemoteServer() as server:
                server.pages["/"] = UNSAVED
                with Program(PRODUCT, display, server.url) as app:
                    window = self.open_with_unsaved_work(server, app)
                    display.key(window, key)
                    question = display.find_windows(self.QUESTION)[0]
                    self.assertIsNone(app.process.poll(), "the page's work was not asked for")
                    display.key(question, "alt+l")
                    self.assertEqual(app.wait(), 0, app.stderr)
                server.pages["/"] = page("plain")
                with Program(PRODUCT, display, server.url) as app:
                    window = app.main_window()
                    server.next_post("/report")
                    display.key(window, key)
                    self.assertEqual(app.wait(), 0, app.stderr)

    def test_a_page_that_never_answers_does_not_keep_the_window(self):
        with RemoteServer() as server:
            # Its web process is busy for good: no beforeunload answer comes.
            server.pages["/"] = page("busy", script="setTimeout(() => { for (;;) {} }, 300);")
            with Program(PRODUCT, display, server.url) as app:
                server.next_post("/report")
                self.assertEqual(app.close(), 0, app.stderr)


class KeysTest(unittest.TestCase):
    def test_reload_back_forward_and_the_mouse_buttons(self):
        with RemoteServer() as server:
            server.pages["/"] = page("first", "<a id=next href='/second'>next</a>",
                                     "document.getElementById('next').focus();")
            server.pages["/second"] = page("second")
            with Program(PRODUCT, display, server.url) as app:
                window = app.main_window()
                self.assertEqual(server.next_post("/report")["ctx"], "first")
                display.key(window, "Return")  # follows the focused link
                self.assertEqual(server.next_post("/report")["ctx"], "second")
                def keys(*names):
                    return lambda: display.key(window, *names)

                def mouse(button):
                    return lambda: display.run("xdotool", "mousemove", "600", "400",
                                               "click", str(button))

                steps = [
                    ("Alt+Left", keys("alt+Left"), "first", "back_forward"),
                    ("Alt+Right", keys("alt+Right"), "second", "back_forward"),
                    ("the mouse's back button", mouse(8), "first", "back_forward"),
                    ("the mouse's forward button", mouse(9), "second", "back_forward"),
                    ("F5", keys("F5"), "second", "reload"),
                    ("Ctrl+R", keys("ctrl+r"), "second", "reload"),
                    ("Ctrl+Shift+R", keys("ctrl+shift+r"), "second", "reload"),
                ]
                for name, act, ctx, how in steps:
                    with self.subTest(name):
                        act()
                        report = server.next_post("/report")
                        self.assertEqual((report["ctx"], report["how"]), (ctx, how), report)
                # Back from the first page goes nowhere: the start page is not in history.
                display.key(window, "alt+Left", "alt+Left")
                display.key(window, "alt+Left")
                self.assertEqual(server.next_post("/report")["ctx"], "first")
                display.key(window, "F5")
                report = server.next_post("/report")
                self.assertEqual((report["ctx"], report["href"]), ("first", server.url))
                self.assertEqual(app.close(), 0)

    def test_ctrl_shift_r_asks_the_server_again(self):
        with RemoteServer() as server:
            cached = page("cached")
            server.pages["/"] = lambda handler: (200, "text/html", cached,
                                                 [("Cache-Control", "max-age=3600")])
            with Program(PRODUCT, display, server.url) as app:
                window = app.main_window()
                server.next_post("/report")
                display.key(window, "ctrl+shift+r")
                server.next_post("/report")
                requests = []
                while not server.requests.empty():
                    method, path, headers = server.requests.get_nowait()
                    if method == "GET" and path == "/":
                        requests.append(headers)
                self.assertEqual(len(requests), 2, "the page came from the cache")
                self.assertIn("no-cache", json.dumps(requests[1]).lower())
                self.assertEqual(app.close(), 0)

    def test_find_in_page(self):
        with RemoteServer() as server:
            server.pages["/"] = page("words", "<p>alpha beta</p><p>gamma delta</p><p>beta</p>",
                                     SELECTION_REPORT)
            with Program(PRODUCT, display, server.url) as app:
                window = app.main_window()
                server.next_post("/report")
                display.key(window, "ctrl+f")
                display.type(window, "gamma")
                # The bar finds as it is typed ("g", "ga", … on a loaded
                # machine), then the whole word.
                seen = wait_for_found(server, "gamma")
                self.assertTrue(all("gamma".startswith(text) for text in seen), seen)
                # Escape closes the bar and gives the page the keyboard back.
                display.key(window, "Escape")
                self.assertEqual(app.close(), 0)


    def test_a_key_the_page_answers_late_stays_out_of_the_find_bar(self):
        # The page keeps its key until the test lets it go (a synchronous
        # request the server holds): the engine hands the key back to the
        # window only then, after Ctrl+F has put the focus in the find bar.
        held, release = threading.Event(), threading.Event()

        def hold(handler):
            held.set()
            release.wait(qv.patience())
            return (200, "text/plain", "go")

        with RemoteServer() as server:
            server.pages["/hold"] = hold
            server.pages["/"] = page("words", "<p>gamma delta</p><p>gammax</p>", """
addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.key !== 'x') return;
  const hold = new XMLHttpRequest();
  hold.open('GET', '/hold', false);
  hold.send();
});
""" + SELECTION_REPORT)
            with Program(PRODUCT, display, server.url) as app:
                started = time.monotonic()
                window = app.main_window()
                server.next_post("/report")
                display.key(window, "x")
                wait_until(held.is_set, "the page holding its key")
                display.key(window, "ctrl+f")
                display.type(window, "gamma")
                release.set()
                # The bar finds as it is typed: "g", …, then the whole word.
                wait_for_found(
                    server, "gamma",
                    check=lambda text: self.assertNotIn("x", text,
                                                        "the page's key reached the find bar"),
                    describe=lambda: (f"; the program: {app.describe()}; the server was asked: "
                                      f"{server.asked_since(started)}"))
                # Had the page's "x" come back into the bar, it would find
                # "gammax" at once; a short wait shows that it does not.
                with self.assertRaises(TimeoutError, msg="the page's key reached the find bar"):
                    server.take_within("/report", 1.5)
                display.key(window, "Escape")
                self.assertEqual(app.close(), 0)


# The X key codes of the keys marked D, F, R, U, V and W (evdev's, which
# setxkbmap uses): a test presses the key itself, whatever the layout types
# there.
KEY_D, KEY_F, KEY_R, KEY_U, KEY_V, KEY_W = "40", "41", "27", "30", "55", "25"


class OtherLayoutsTest(unittest.TestCase):
    """With a Russian layout active (and a US one beside it, as such desktops
    have), the window's keys are the same physical keys: Ctrl and the key of
    F finds, though that key types "а" there."""

    def test_find_reload_and_close_with_a_russian_layout(self):
        russian = self.enterContext(Display())
        with RemoteServer() as server:
            server.pages["/"] = page("words", "<p>альфа бета</p><p>гамма дельта</p>",
                                     SELECTION_REPORT + """
addEventListener('keydown', (e) => { if (!e.ctrlKey) report({ctx: 'key', key: e.key}); });""")
            with Program(PRODUCT, russian, server.url) as app:
                window = app.main_window()
                russian.set_layouts("ru,us")
                self.assertEqual(server.next_post("/report")["ctx"], "words")
                # What the page sees of a key that is no shortcut is unchanged.
                russian.key(window, KEY_D)
                self.assertEqual(server.next_post("/report"), {"ctx": "key", "key": "в"})
                russian.key(window, "ctrl+" + KEY_F)
                russian.key(window, KEY_U, KEY_F, KEY_V, KEY_V, KEY_F)  # "гамма"
                # The bar finds as it is typed: "г", …, then the whole word.
                wait_for_found(server, "гамма")
                russian.key(window, "Escape")
                russian.key(window, "ctrl+" + KEY_R)
                report = wait_until(lambda: (lambda r: r if r.get("how") else None)(
                    server.next_post("/report")), "the reload")
                self.assertEqual((report["ctx"], report["how"]), ("words", "reload"))
                russian.key(window, "ctrl+" + KEY_W)
                self.assertEqual(app.wait(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
