"""When the remote application cannot be shown at start, the window says so
and offers a way back: the real program under Xvfb.

Each row makes the first answers fail in one way, waits until the error page
is on the screen (the X server's pixels: the start page is blank), lets the
server answer properly, and retries as a user does: F5, Ctrl+R or the page's
Reload button. The application must then load and report.
"""

import socket
import unittest

from qv import PRODUCT, Display, Program, RemoteServer, wait_until


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


APPLICATION = """<!DOCTYPE html><script>
fetch('/report', {method: 'POST', body: JSON.stringify({href: location.href})});
</script>"""


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class FailedStartTest(unittest.TestCase):
    ROWS = [
        # name, first answer (None: nothing listens), answers before the
        # error page shows, the key that retries
        ("the server is down", None, 0, ["F5"]),
        ("no content (204)", (204, "text/plain", ""), 1, ["Return"]),
        ("a file to download instead of a page",
         (200, "application/octet-stream", "data", [("Content-Disposition", "attachment")]), 1,
         ["ctrl+r"]),
        # The engine ends its web process on a redirect to a local file: a
        # reload would only do it again.
        ("a redirect that ends the web process",
         (302, "text/plain", "", [("Location", "file:///etc/passwd")]), 1, ["F5"]),
    ]

    def test_failed_start_table(self):
        for name, failure, answers, keys in self.ROWS:
            with self.subTest(name):
                self.run_row(failure, answers, keys)

    def run_row(self, failure, answers, keys):
        port = free_port()
        address = f"http://127.0.0.1:{port}/"
        server = RemoteServer(port)
        served = []

        def entry(handler):
            served.append(handler.path)
            return failure if failure and len(served) <= answers else APPLICATION

        server.pages["/"] = entry
        if failure is not None:
            server.__enter__()
        try:
            with Program(PRODUCT, display, address) as app:
                window = app.main_window()
                wait_until(lambda: display.ink(window) > 0.001, "an error page on the screen")
                self.assertEqual(len(served), answers, "the failing page was asked for again")
                if failure is None:
                    server.__enter__()
                display.key(window, *keys)
                report = server.next_post("/report")
                self.assertEqual(report["href"], address)
                self.assertEqual(len(served), answers + 1)
                self.assertEqual(app.close(), 0, app.stderr)
        finally:
            if server.httpd:
                server.__exit__(None, None, None)


if __name__ == "__main__":
    unittest.main()
