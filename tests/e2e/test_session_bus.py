"""The session bus going away and coming back (the session's bus restarted)
while the program runs: the program stays, says so once, and its notices
reach the notification server of the new bus."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from qv import PRODUCT, Display, Program, RemoteServer, StandIn
from test_print import QUIET_GTK

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# A link over the whole window, answered with a file.
PAGE = """<!DOCTYPE html><html><head><title>Organizer</title></head><body style="margin:0">
<a href="/export.csv" style="position:fixed;inset:0">export</a>
<script>fetch('/report', {method: 'POST', body: '{"ready": true}'});</script>
</body></html>"""
EXPORT = b"date;amount\n2024-03-01;12,50\n"


class BusAt:
    """A session bus at a fixed socket path, so that one started again later
    is found at the same address (without a guid, which changes)."""

    def __init__(self, folder):
        self.socket = os.path.join(folder, "bus")
        self.address = "unix:path=" + self.socket
        self.config = os.path.join(folder, "bus.conf")
        with open(self.config, "w") as f:
            f.write(CONFIG % self.socket)
        self.process = None

    def start(self):
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self.config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.process.stdout.readline()  # listening from here on
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
            self.process.stdout.close()


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class BusRestartTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvane-bus-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.bus = BusAt(self.folder).start()
        self.addCleanup(self.bus.stop)
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.server.httpd.handle_error = lambda request, address: None
        self.server.pages["/"] = PAGE
        self.server.pages["/export.csv"] = (200, "text/csv", EXPORT,
                                            [("Content-Disposition",
                                              'attachment; filename="export.csv"')])

    def notifications(self):
        server = StandIn("notification_server.py", self.bus)
        self.addCleanup(server.close)
        return server

    def download(self, app, notifications):
        """Clicks the link until a download's notice reaches `notifications`."""
        window = app.main_window()
        deadline = time.monotonic() + 60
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
        notifications = self.notifications()
        app = Program(PRODUCT, display, self.server.url,
                      env={**QUIET_GTK, "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
                           "NO_AT_BRIDGE": "1"})
        self.addCleanup(app.__exit__, None, None, None)
        app.start()
        self.server.next_post("/report", 60)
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


if __name__ == "__main__":
    unittest.main()
