"""The session bus going away and coming back (the session's bus restarted)
while the program runs: the program stays, says so once, its notices reach
the notification server of the new bus, and the window follows the desktop
portal's colour scheme on the new bus."""

import time
import unittest

from qv import (PRODUCT, QUIET_GTK, Display, PrivateBus, Program, RemoteServer, Reports, StandIn,
                patience)
from test_theme import REPORTING_PAGE, FakePortal

# A link over the whole window, answered with a file.
PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head><body style="margin:0">
<a href="/export.csv" style="position:fixed;inset:0">export</a>
<script>fetch('/report', {method: 'POST', body: '{"ready": true}'});</script>
</body></html>"""
EXPORT = b"date;amount\n2024-03-01;12,50\n"


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class BusRestartTest(unittest.TestCase):
    def setUp(self):
        self.bus = PrivateBus().__enter__()
        self.addCleanup(self.bus.__exit__, None, None, None)
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.server.httpd.handle_error = lambda request, address: None

    def program(self):
        app = Program(PRODUCT, display, self.server.url, env={**QUIET_GTK, **self.bus.env()})
        self.addCleanup(app.__exit__, None, None, None)
        return app.start()

    def notifications(self):
        server = StandIn("notification_server.py", self.bus)
        self.addCleanup(server.close)
        return server

    def download(self, app, notifications):
        """Clicks the link until a download's notice reaches `notifications`."""
        window = app.main_window()
        deadline = time.monotonic() + patience()
        while True:
            display.run("xdotool", "mousemove", "--window", str(window), "300", "300",
                        "click", "1")
            try:
                return notifications.next(lambda r: r.get("call") == "Notify", "a notice",
                                          timeout=3)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def test_the_program_outlives_the_bus_and_uses_the_next_one(self):
        self.server.pages["/"] = PAGE
        self.server.pages["/export.csv"] = (200, "text/csv", EXPORT,
                                            [("Content-Disposition",
                                              'attachment; filename="export.csv"')])
        notifications = self.notifications()
        app = self.program()
        self.server.next_post("/report")
        first = self.download(app, notifications)
        # A click may land before the view takes input, so there may be more.
        self.assertRegex(first["summary"], r"^Downloaded export( \(\d+\))?\.csv$")

        notifications.close()
        self.bus.stop()
        said = app.stderr_until("the session bus went away")
        self.assertEqual(said.count("the session bus went away"), 1)
        self.assertIsNone(app.process.poll(), "the program is still running")

        self.bus.start()
        again = self.download(app, self.notifications())
        self.assertRegex(again["summary"], r"^Downloaded export \(\d+\)\.csv$")
        self.assertEqual(app.close(), 0, app.stderr)

    def test_the_window_follows_the_portal_on_the_next_bus(self):
        self.server.pages["/"] = REPORTING_PAGE
        reports = Reports(self.server)
        with FakePortal(self.bus, 0) as portal:
            app = self.program()
            reports.until(lambda r: r == {"phase": "start", "dark": False}, "the light start")
            portal.command("set 1")
            reports.until(lambda r: r == {"phase": "change", "dark": True}, "the dark switch")
            # The portal goes with the bus; a new one holds light.
            self.bus.restart()
        with FakePortal(self.bus, 0) as portal:
            # Read again from the new bus's portal...
            reports.until(lambda r: r == {"phase": "change", "dark": False},
                          "the new portal's light")
            # ...and followed there.
            portal.command("set 1")
            reports.until(lambda r: r == {"phase": "change", "dark": True},
                          "the new portal's dark")
            self.assertEqual(app.close(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
