"""The window follows the desktop's colour scheme: the real program under Xvfb
on a private session bus, with a fake desktop portal that answers ReadOne or
Read and emits SettingChanged. The remote page reports what
`prefers-color-scheme` says at start and whenever it changes.

Running this file directly with --fake-portal serves the fake portal (the
tests do that in a child process, on the private bus)."""

import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"

REPORTING_PAGE = """<!DOCTYPE html><html><head><meta name="color-scheme" content="light dark">
</head><body><script>
const dark = matchMedia('(prefers-color-scheme: dark)');
const report = (phase) => fetch('/report', {method: 'POST',
    body: JSON.stringify({phase, dark: dark.matches})});
dark.addEventListener('change', () => report('change'));
report('start');
</script></body></html>"""


# Longer than the first window waits for the portal's answer.
LATE_ANSWER_S = 3


def serve_fake_portal(value, mode):
    """The portal's Settings interface with one setting. Modes: "current"
    (ReadOne and Read), "old" (Read only, its value wrapped twice, as portals
    before ReadOne answer), "silent" (owns the name, never answers), "late"
    (answers its first read LATE_ANSWER_S seconds late, as a portal slow to
    start, then prints "answered"). Commands on standard input: "set N"
    switches the value and emits SettingChanged; "emit NAMESPACE KEY N"
    emits a signal for some other setting."""
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    class Settings(dbus.service.Object):
        def __init__(self, bus):
            super().__init__(bus, PORTAL_PATH)
            self.value = value
            self.late = mode == "late"

        def answer(self, method, name_space, key, reply, fail, variant_level):
            print("call", method, name_space, key, flush=True)
            if mode == "silent":
                return
            if (name_space, key) != (APPEARANCE, "color-scheme"):
                fail(dbus.exceptions.DBusException(
                    "Requested setting not found", name="org.freedesktop.portal.Error.NotFound"))
                return
            answer = dbus.UInt32(self.value, variant_level=variant_level)
            if self.late:
                self.late = False

                def late():
                    reply(answer)
                    print("answered", method, flush=True)
                    return False

                GLib.timeout_add_seconds(LATE_ANSWER_S, late)
                return
            reply(answer)

        @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v",
                             async_callbacks=("reply", "fail"))
        def ReadOne(self, name_space, key, reply, fail):
            if mode == "old":
                print("call ReadOne", name_space, key, flush=True)
                fail(dbus.exceptions.DBusException(
                    "No such method ReadOne", name="org.freedesktop.DBus.Error.UnknownMethod"))
                return
            self.answer("ReadOne", name_space, key, reply, fail, 1)

        @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v",
                             async_callbacks=("reply", "fail"))
        def Read(self, name_space, key, reply, fail):
            self.answer("Read", name_space, key, reply, fail, 2)

        @dbus.service.signal(SETTINGS, signature="ssv")
        def SettingChanged(self, name_space, key, value):
            pass

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = Settings(bus)
    settings.bus_name = dbus.service.BusName(PORTAL_NAME, bus)  # the name is held while it lives
    loop = GLib.MainLoop()

    def on_command(*_):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[0] == "set":
            settings.value = int(words[1])
            settings.SettingChanged(APPEARANCE, "color-scheme",
                                    dbus.UInt32(settings.value, variant_level=1))
        elif words[0] == "emit":
            settings.SettingChanged(words[1], words[2], dbus.UInt32(int(words[3]), variant_level=1))
        print("done", line.strip(), flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__" and "--fake-portal" in sys.argv:
    serve_fake_portal(int(sys.argv[2]), sys.argv[3])
    sys.exit(0)

from qv import (PATIENCE, PRODUCT, Display, PrivateBus, Program, RemoteServer,  # noqa: E402
                Reports, patience)


class FakePortal:
    """The fake portal on a bus, in a child process; `lines` collects what it
    prints (the calls it received)."""

    def __init__(self, bus, value, mode="current"):
        self.bus, self.value, self.mode = bus, value, mode
        self.lines = queue.Queue()

    def __enter__(self):
        env = {**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--fake-portal", str(self.value), self.mode],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.expect("ready")
        return self

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def expect(self, text, timeout=PATIENCE):
        deadline = time.monotonic() + patience(timeout)
        seen = []
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.05, deadline - time.monotonic()))
            except queue.Empty:
                break
            seen.append(line)
            if line == text:
                return seen
        raise TimeoutError(f"the fake portal did not say {text!r}; it said {seen}")

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        self.expect("done " + text)

    def __exit__(self, *exc):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join(10)
        self.process.stdout.close()


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def no_report_within(server, seconds):
    try:
        return server.take_within("/report", seconds) is None
    except TimeoutError:
        return True


class PortalTest(unittest.TestCase):
    def start(self, server, bus, **options):
        server.pages["/"] = REPORTING_PAGE
        return Program(PRODUCT, display, server.url,
                       env={"DBUS_SESSION_BUS_ADDRESS": bus.address}, **options)

    def test_pages_start_in_the_portals_scheme_and_follow_it_live(self):
        for initial, start_dark, switch_to, now_dark in ((1, True, 0, False), (0, False, 1, True),
                                                         (2, False, 1, True), (1, True, 2, False)):
            with self.subTest(initial=initial, switch_to=switch_to), PrivateBus() as bus, \
                    FakePortal(bus, initial) as portal, RemoteServer() as server, \
                    self.start(server, bus) as app:
                self.assertEqual(server.next_post("/report"), {"phase": "start", "dark": start_dark})
                portal.command(f"set {switch_to}")
                self.assertEqual(server.next_post("/report", timeout=15),
                                 {"phase": "change", "dark": now_dark})
                self.assertEqual(app.close(), 0)

    def test_other_settings_and_unknown_values_change_nothing(self):
        with PrivateBus() as bus, FakePortal(bus, 1) as portal, RemoteServer() as server, \
                self.start(server, bus) as app:
            self.assertEqual(server.next_post("/report"), {"phase": "start", "dark": True})
            portal.command("emit org.gnome.desktop.interface color-scheme 0")
            portal.command(f"emit {APPEARANCE} contrast 0")
            portal.command("set 7")  # not a colour-scheme value the portal defines
            self.assertTrue(no_report_within(server, 1.5), "the page's scheme changed")
            portal.command("set 0")
            self.assertEqual(server.next_post("/report", timeout=15),
                             {"phase": "change", "dark": False})
            self.assertEqual(app.close(), 0)

    def test_portal_without_read_one_is_read_with_read(self):
        with PrivateBus() as bus, FakePortal(bus, 1, mode="old") as portal, \
                RemoteServer() as server, self.start(server, bus) as app:
            self.assertEqual(server.next_post("/report"), {"phase": "start", "dark": True})
            calls = portal.expect(f"call Read {APPEARANCE} color-scheme")
            self.assertIn(f"call ReadOne {APPEARANCE} color-scheme", calls)
            portal.command("set 0")
            self.assertEqual(server.next_post("/report", timeout=15),
                             {"phase": "change", "dark": False})
            self.assertEqual(app.close(), 0)

    def test_portal_that_never_answers_holds_nothing_up(self):
        with PrivateBus() as bus, FakePortal(bus, 1, mode="silent"), RemoteServer() as server, \
                self.start(server, bus) as app:
            app.main_window()
            self.assertEqual(server.next_post("/report"), {"phase": "start", "dark": False})
            self.assertEqual(app.close(), 0)

    def test_an_answer_later_than_the_first_window_waits_still_applies(self):
        # The first window waits for the portal's answer only so long, then
        # opens with GTK's own setting (light): the late answer turns it
        # dark, and the scheme is followed from then on.
        with PrivateBus() as bus, FakePortal(bus, 1, mode="late") as portal, \
                RemoteServer() as server, self.start(server, bus) as app:
            reports = Reports(server)
            reports.until(lambda r: r["dark"], "the page turning dark")
            portal.command("set 0")
            reports.until(lambda r: r == {"phase": "change", "dark": False},
                          "the page turning light")
            self.assertEqual(app.close(), 0)

    def test_bus_without_portal_keeps_gtks_own_setting(self):
        with PrivateBus() as bus, RemoteServer() as server:
            app = self.start(server, bus)
            write_gtk_prefers_dark(app.home)
            with app:
                self.assertEqual(server.next_post("/report"), {"phase": "start", "dark": True})
                self.assertEqual(app.close(), 0)


def write_gtk_prefers_dark(home):
    folder = os.path.join(home, ".config", "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")


class NoBusTest(unittest.TestCase):
    def test_window_opens_and_first_page_loads_without_a_session_bus(self):
        for gtk_prefers_dark in (False, True):
            with self.subTest(gtk_prefers_dark=gtk_prefers_dark), RemoteServer() as server:
                server.pages["/"] = REPORTING_PAGE
                nowhere = tempfile.mkdtemp(prefix="quorvane-nobus-")
                app = Program(PRODUCT, display, server.url, env={
                    "DBUS_SESSION_BUS_ADDRESS": f"unix:path={nowhere}/no-bus"})
                if gtk_prefers_dark:
                    write_gtk_prefers_dark(app.home)
                try:
                    with app:
                        app.main_window()
                        self.assertEqual(server.next_post("/report"),
                                         {"phase": "start", "dark": gtk_prefers_dark})
                        self.assertEqual(app.close(), 0)
                finally:
                    shutil.rmtree(nowhere, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
