"""The start page holds local rights, so nothing but a web page may take its
place, and nothing may run in it: the real program under Xvfb.

- A configured server address that is not an http or https address (script,
  the start page again, the bridge, a local file) opens the built-in default
  instead, says so on standard error, and runs nothing with local rights.
- A link dropped on the window (a real XDND drag) never runs script: a
  javascript: link is refused on every page, and every drop is refused while
  the start page shows. An http link dropped on the remote page still opens.
"""

import json
import os
import tempfile
import threading
import unittest

from qv import PRODUCT, ConnectRecorder, Display, DragSource, Program, RemoteServer, patience

DEFAULT = os.environ.get("QUORVANE_DEFAULT_SERVER_URL", "https://quorvane.com/organizer.php")
DEFAULT_HOST = DEFAULT.split("://", 1)[1].split("/", 1)[0] + ":443"


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def script_address(canary, report, scheme="javascript"):
    """A javascript: address that, run with local rights, writes the canary
    and reports to the server."""
    return (f"{scheme}:(async()=>{{await window.__QUORVANE__.invoke('write_text_file',"
            f"{{path:{json.dumps(canary)},content:'PWNED'}});"
            f"fetch({json.dumps(report)},{{method:'POST',body:'{{\"ctx\":\"script\"}}'}})}})()")


class ServerAddressTest(unittest.TestCase):
    """Each row: an address from the environment or the configuration file.
    The window must end on the built-in default (seen as a CONNECT to its
    host through a recording proxy), which it never reaches while the start
    page runs in a loop, and the address's script must not have run."""

    def run_address(self, address, source):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as home:
            canary = os.path.join(home, "canary.txt")
            report = server.url + "report"
            text = address.format(script=script_address(canary, report),
                                  Script=script_address(canary, report, "JavaScript"),
                                  tabbed=script_address(canary, report, "java\tscript"))
            env = {}
            if source == "config":
                os.makedirs(os.path.join(home, ".config/quorvane-organizer"))
                with open(os.path.join(home, ".config/quorvane-organizer/config.json"), "w") as f:
                    json.dump({"server_url": text}, f)
                url = None
            else:
                url = text
            proxy = ConnectRecorder()
            with Program(PRODUCT, display, url, env={**env, **proxy.https_env()}, home=home) as app:
                self.assertTrue(proxy.seen.wait(patience()), "the built-in default was never opened")
                app.main_window()
                status = app.close()
            self.assertEqual(status, 0, app.stderr)
            self.assertEqual(proxy.hosts[0], DEFAULT_HOST)
            self.assertFalse(os.path.exists(canary), "the address's script ran with local rights")
            self.assertNotIn("/report", server.posts)
            self.assertIn("is not an http or https address; opening " + DEFAULT, app.stderr)

    def test_addresses_that_are_not_web_pages(self):
        rows = [
            ("javascript: from the environment", "{script}", "env"),
            ("javascript: in another case", "{Script}", "env"),
            ("javascript: after spaces", "  \t{script}\n", "env"),
            ("javascript: with a tab inside the scheme", "{tabbed}", "env"),
            ("javascript:void", "JavaScript:void(0)", "env"),
            ("javascript: from the configuration file", "{script}", "config"),
            ("the start page by a relative address", "index.html", "env"),
            ("the start page by its absolute address", "quorvane://localhost/index.html", "env"),
            ("the start page by a query", "?again", "env"),
            ("the start page by a scheme-relative address", "//localhost/index.html", "env"),
            ("the start page from the configuration file", "index.html", "config"),
            ("the bridge", "quorvane-ipc://localhost/read_text_file", "env"),
            ("a local file", "file:///etc/passwd", "env"),
            ("a data: document", "data:text/html,<script>alert(1)</script>", "env"),
            ("a blank page", "about:blank", "env"),
            ("a word", "organizer", "env"),
            ("http without a host", "http://", "env"),
        ]
        for name, address, source in rows:
            with self.subTest(name):
                self.run_address(address, source)

    def test_a_web_address_opens_and_says_nothing(self):
        with RemoteServer() as server:
            server.pages["/app"] = ("<script>fetch('/report', {method: 'POST',"
                                    " body: JSON.stringify({href: location.href})})</script>")
            with Program(PRODUCT, display, "  " + server.url.upper() + "app\n") as app:
                self.assertEqual(server.next_post("/report")["href"], server.url + "app")
                self.assertEqual(app.close(), 0)
            self.assertEqual(app.stderr, "")


REPORTING_PAGE = """<!DOCTYPE html><body style="height: 100vh"><script>
fetch('/report', {method: 'POST', body: JSON.stringify({ctx: %s, href: location.href})});
</script></body>"""


class DroppedLinkTest(unittest.TestCase):
    def test_links_dropped_on_the_window(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as home:
            canary = os.path.join(home, "canary.txt")
            release = threading.Event()

            def held_entry(handler):
                # The remote application answers late: meanwhile the start
                # page is what the window shows.
                release.wait(60)
                return REPORTING_PAGE % '"entry"'

            server.pages["/"] = held_entry
            server.pages["/dropped"] = REPORTING_PAGE % '"dropped"'
            script = DragSource(display, script_address(canary, server.url + "report"), 1600, 0)
            web = DragSource(display, server.url + "dropped", 1600, 300)
            try:
                with Program(PRODUCT, display, server.url, home=home) as app:
                    app.main_window()
                    # While the start page shows: neither kind of link is taken.
                    script.drag_onto(600, 400)
                    web.drag_onto(600, 400)
                    release.set()
                    first = server.next_post("/report")
                    self.assertEqual(first["ctx"], "entry", "a link dropped on the start page opened")
                    # On the remote page: the script link is refused, the web
                    # link opens (which shows that drops reach the page).
                    script.drag_onto(600, 400)
                    web.drag_onto(600, 400)
                    second = server.next_post("/report")
                    self.assertEqual(second["ctx"], "dropped", second)
                    self.assertEqual(app.close(), 0)
            finally:
                script.close()
                web.close()
            self.assertFalse(os.path.exists(canary), "a dropped javascript: link ran")
            reports = []
            while not server.posts["/report"].empty():
                reports.append(server.posts["/report"].get_nowait())
            self.assertEqual(reports, [], "more pages reported than expected")


if __name__ == "__main__":
    unittest.main()
