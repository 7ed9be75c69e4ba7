"""Downloads for real: the product on a remote page that starts downloads
when the test says so, the files in a private HOME, and a stand-in desktop
notification server (and file manager) on a private session bus.

The page starts its downloads by script, nobody clicking: the user of these
tests allowed the site to download several files on an earlier run (its
answer is in permissions.json). GestureTest is about that question.

How a page is driven: the product starts straight on the loopback server's
page, which fetches /command and does what it says: click a link to an
address (the server answers it as an attachment, or as the test wants), or
save a Blob through <a download>. It reports each order done, with a token it
drew when it loaded and its address, so the test sees that no download ever
took the page away.

A download is complete when its file appears under its final name (it is
moved there whole) or when its notification arrives; the tests wait for
those, never for a time."""

import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from qv import (PATIENCE, PRODUCT, QUIET_GTK, SYSTEM_PYTHON, Display, PrivateBus, Program,
                RemoteServer, Reports, patience, wait_until)

STAGING_PREFIX = ".quorvane-download-"
TIMEOUT = PATIENCE

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>Exports</title>
<h1>Exports</h1>
<script>
const token = Math.random().toString(36).slice(2);
const pause = () => new Promise((resolve) => setTimeout(resolve, 50));
// The engine stops the page's requests in flight whenever a navigation
// starts, downloads included: every request is tried until it gets through.
async function post(what) {
  for (;;) {
    try {
      if ((await fetch('/report', {method: 'POST', body: JSON.stringify(what)})).ok) return;
    } catch (error) {}
    await pause();
  }
}
function click(href, name) {
  const link = document.createElement('a');
  link.href = href;
  if (name !== undefined) link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}
async function obey() {
  let done = 0;
  for (;;) {
    let order;
    try {
      order = await (await fetch('/command?after=' + done, {cache: 'no-store'})).json();
    } catch (error) {
      await pause();
      continue;
    }
    if (!order.id) continue;
    if (order.link) click(order.link);
    if (order.blob) {
      click(URL.createObjectURL(new Blob([order.text], {type: 'text/csv'})), order.blob);
    }
    done = order.id;
    await post({done, token, href: location.href});
  }
}
post({loaded: token}).then(obey);
</script>
"""

# A notification server and a file manager (unless "no-file-manager") that
# record what they are asked (one JSON object a line) and, with "click",
# invoke each notification's default action as a user clicking it would,
# after sending the activation token given (if any), as servers of the
# protocol's version 1.2 do.
STAND_IN = r"""
import json, sys
import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

address, record_path, click = sys.argv[1], sys.argv[2], sys.argv[3] == "click"
token, file_manager = sys.argv[4], sys.argv[5] == "file-manager"
DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)

def record(entry):
    with open(record_path, "a") as f:
        f.write(json.dumps(entry) + "\n")

class Notifications(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last += 1
        record({"call": "Notify", "id": self.last, "app": str(app), "icon": str(icon),
                "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
                "hints": {str(k): str(v) for k, v in hints.items()}})
        if click and "default" in actions:
            GLib.idle_add(self.click, self.last)
        return self.last

    def click(self, notification):
        if token:
            self.ActivationToken(notification, token)
        self.ActionInvoked(notification, "default")
        self.NotificationClosed(notification, 2)
        return False

    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActivationToken(self, notification, token):
        pass

    @dbus.service.signal("org.freedesktop.Notifications", signature="us")
    def ActionInvoked(self, notification, key):
        pass

    @dbus.service.signal("org.freedesktop.Notifications", signature="uu")
    def NotificationClosed(self, notification, reason):
        pass

class FileManager(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/FileManager1")

    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        record({"call": "ShowItems", "uris": [str(u) for u in uris],
                "startup_id": str(startup_id)})

names = [dbus.service.BusName(name, bus) for name in
         ["org.freedesktop.Notifications"] + (["org.freedesktop.FileManager1"] * file_manager)]
objects = [Notifications(), FileManager()]
record({"ready": True})
GLib.MainLoop().run()
"""


def setUpModule():
    global display, bus
    display = Display().__enter__()
    bus = PrivateBus().__enter__()


def tearDownModule():
    bus.__exit__(None, None, None)
    display.__exit__(None, None, None)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def attachment(body, name="export.csv", content_type="text/csv", status=200):
    return (status, content_type, body,
            [("Content-Disposition", f'attachment; filename="{name}"')])


def staging_leftovers(folder):
    if not os.path.isdir(folder):
        return []
    return [name for name in os.listdir(folder) if name.startswith(STAGING_PREFIX)]


def snapshot(folder):
    """Every entry under the folder: kind, identity, link target, bytes."""
    seen = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            entry = (info.st_ino, info.st_mode, info.st_mtime_ns)
            if os.path.islink(path):
                entry += (os.readlink(path),)
            elif os.path.isfile(path):
                entry += (read(path),)
            seen[os.path.relpath(path, folder)] = entry
    return seen


def allow_downloads(home, origin, answer="granted"):
    """The answer to "This site wants to download several files", as a run
    before this one kept it."""
    folder = os.path.join(home, ".local/share/com.quorvane.organizer")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "permissions.json"), "w") as f:
        json.dump({"version": 1, "origins": {origin: {"automatic-downloads": answer}}}, f)


class Session:
    """The product on the downloading page, in a HOME of its own; with
    `notifications`, the stand-in serves its private session bus."""

    def __init__(self, test, notifications=False, click=False, token="", file_manager=True,
                 user_dirs=None, home=None):
        self.test = test
        if home is None:
            home = tempfile.mkdtemp(prefix="quorvane-downloads-")
            test.addCleanup(shutil.rmtree, home, True)
        self.home = home
        if user_dirs is not None:
            os.makedirs(os.path.join(home, ".config"), exist_ok=True)
            with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
                f.write(user_dirs)
        self.record = os.path.join(home, "stand-in.jsonl")
        self.orders = []
        self.orders_changed = threading.Condition()
        self.server = RemoteServer().__enter__()
        test.addCleanup(self.server.__exit__, None, None, None)
        self.server.pages["/"] = PAGE
        self.server.pages["/command"] = self._next_order
        allow_downloads(home, self.server.url.rstrip("/"))
        env = dict(QUIET_GTK)
        if notifications:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
            self._start_stand_in(click, token, file_manager)
        self.env = env
        self.start()

    def start(self):
        self.app = Program(PRODUCT, display, self.server.url, home=self.home,
                           env=self.env).start()
        self.test.addCleanup(self.app.stop)
        # Reports a page of an earlier run was still sending may come first.
        deadline = time.monotonic() + patience(TIMEOUT)
        while True:
            report = self.server.take_within("/report", max(0.1, deadline - time.monotonic()))
            if "loaded" in report:
                self.token = report["loaded"]
                return

    def _start_stand_in(self, click, token, file_manager):
        script = os.path.join(self.home, "stand_in.py")
        with open(script, "w") as f:
            f.write(STAND_IN)
        log = os.path.join(self.home, "stand-in.log")
        with open(log, "w") as errors:
            stand_in = subprocess.Popen(
                [SYSTEM_PYTHON, script, bus.address, self.record, "click" if click else "no",
                 token, "file-manager" if file_manager else "no-file-manager"],
                stdout=subprocess.DEVNULL, stderr=errors)
        self.test.addCleanup(stand_in.wait, 10)
        self.test.addCleanup(stand_in.terminate)
        self.stand_in = stand_in
        wait_until(lambda: self.entries("ready") or stand_in.poll() is not None,
                   "the stand-in notification server", TIMEOUT)
        if stand_in.poll() is not None:
            with open(log) as errors:
                raise RuntimeError(errors.read())

    def _next_order(self, handler):
        """The first order after the one the page did last (it asks again
        when an answer is lost), or none within a second."""
        after = int(handler.path.partition("after=")[2] or 0)
        with self.orders_changed:
            self.orders_changed.wait_for(lambda: len(self.orders) > after, timeout=1)
            order = self.orders[after] if len(self.orders) > after else {}
        return (200, "application/json", json.dumps(order))

    @property
    def downloads(self):
        return os.path.join(self.home, "Downloads")

    def order(self, **what):
        """Has the page do `what`; returns its report once it did."""
        with self.orders_changed:
            order_id = len(self.orders) + 1
            self.orders.append({"id": order_id, **what})
            self.orders_changed.notify_all()
        deadline = time.monotonic() + patience(TIMEOUT)
        while True:
            done = self.server.take_within("/report", max(0.1, deadline - time.monotonic()))
            if done.get("done") == order_id:
                break
        self.test.assertEqual(done, {"done": order_id, "token": self.token,
                                     "href": self.server.url},
                              "the page stays where it is")
        return done

    def entries(self, kind):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            lines = [json.loads(line) for line in f if line.endswith("\n")]
        if kind == "ready":
            return [line for line in lines if line.get("ready")]
        return [line for line in lines if line.get("call") == kind]

    def notices(self, count):
        """The first `count` notifications, once there are that many."""
        return wait_until(lambda: self.entries("Notify")[:count]
                          if len(self.entries("Notify")) >= count else None,
                          f"{count} notifications", TIMEOUT)

    def file(self, path):
        """The file's bytes once it is there (it appears whole)."""
        wait_until(lambda: os.path.isfile(path), f"{path} to appear", TIMEOUT)
        return read(path)

    def still_on_its_page(self):
        """Checks, once the downloads are over, that the page was never
        replaced: the same token, at the same address."""
        self.order()

    def staged_files(self, folder=None):
        """The partial files of downloads in progress."""
        folder = folder or self.downloads
        return [os.path.join(folder, staging, name) for staging in staging_leftovers(folder)
                for name in os.listdir(os.path.join(folder, staging))]


def numbered(name, n):
    stem, extension = os.path.splitext(name)
    return f"{stem} ({n}){extension}"


def held_back(body, gate, name="export.csv", sent_first=None):
    """A page that sends the head and part of the body, then the rest once
    `gate` is set."""
    sent_first = len(body) // 2 if sent_first is None else sent_first

    def page(handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "text/csv")
        handler.send_header("Content-Disposition", f'attachment; filename="{name}"')
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body[:sent_first])
        handler.wfile.flush()
        gate.wait(TIMEOUT)
        try:
            handler.wfile.write(body[sent_first:])
        except OSError:
            pass  # the program went away meanwhile
        handler.close_connection = True

    return page


def cut_short(handler):
    """Announces a megabyte, sends a tenth of it, and hangs up."""
    handler.send_response(200)
    handler.send_header("Content-Type", "text/csv")
    handler.send_header("Content-Disposition", 'attachment; filename="export.csv"')
    handler.send_header("Content-Length", str(1024 * 1024))
    handler.end_headers()
    handler.wfile.write(b"0123456789" * 10240)
    handler.wfile.flush()
    handler.close_connection = True


EXPORT = ("date;label;amount\n" + "2024-03-01;Relevé n° 12;12,50\n" * 2000).encode()


class SavingTest(unittest.TestCase):
    def test_the_same_export_twice_gives_two_files_and_the_first_stays_whole(self):
        kinds = [
            ("a link the server answers as an attachment", "export.csv",
             lambda s: s.order(link="/export.csv")),
            ("a blob saved through <a download>", "notes.csv",
             lambda s: s.order(blob="notes.csv", text=EXPORT.decode())),
        ]
        s = Session(self, notifications=True)
        s.server.pages["/export.csv"] = attachment(EXPORT)
        seen = 0
        for kind, name, start in kinds:
            with self.subTest(kind):
                first = os.path.join(s.downloads, name)
                second = os.path.join(s.downloads, numbered(name, 1))
                start(s)
                seen += 1
                self.assertEqual(s.notices(seen)[-1]["summary"], f"Downloaded {name}")
                self.assertEqual(read(first), EXPORT)
                before = os.stat(first)
                start(s)
                seen += 1
                self.assertEqual(s.notices(seen)[-1]["summary"],
                                 f"Downloaded {numbered(name, 1)}")
                self.assertEqual(read(second), EXPORT)
                self.assertEqual(read(first), EXPORT, "the first one stays as it was")
                after = os.stat(first)
                self.assertEqual((after.st_ino, after.st_mtime_ns),
                                 (before.st_ino, before.st_mtime_ns))
        self.assertEqual(sorted(os.listdir(s.downloads)),
                         sorted(["export.csv", "export (1).csv", "notes.csv", "notes (1).csv"]))
        s.still_on_its_page()

    def test_what_already_holds_the_name_is_never_touched(self):
        outside = tempfile.mkdtemp(prefix="quorvane-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        target = os.path.join(outside, "target.csv")
        with open(target, "wb") as f:
            f.write(b"the user's other file")

        def write(path, data=b"the user's file"):
            with open(path, "wb") as f:
                f.write(data)

        occupants = [
            ("a file", "plain.csv", write),
            ("a read-only file", "readonly.csv", lambda p: (write(p), os.chmod(p, 0o444))),
            ("a link to a file elsewhere", "link.csv", lambda p: os.symlink(target, p)),
            ("a dangling link", "dangling.csv",
             lambda p: os.symlink(os.path.join(outside, "none.csv"), p)),
            ("a folder", "folder.csv",
             lambda p: (os.mkdir(p), write(os.path.join(p, "inside.txt")))),
        ]
        s = Session(self, notifications=True)
        os.makedirs(s.downloads)
        for _, name, make in occupants:
            make(os.path.join(s.downloads, name))
        before, outside_before = snapshot(s.downloads), snapshot(outside)
        for i, (kind, name, _) in enumerate(occupants):
            with self.subTest(kind):
                body = f"download {i}\n".encode()
                s.server.pages[f"/{name}"] = attachment(body, name)
                s.order(link=f"/{name}")
                self.assertEqual(s.notices(i + 1)[-1]["summary"],
                                 f"Downloaded {numbered(name, 1)}")
                self.assertEqual(read(os.path.join(s.downloads, numbered(name, 1))), body)
        after = snapshot(s.downloads)
        for _, name, _ in occupants:
            del after[numbered(name, 1)]
        self.assertEqual(after, before)
        self.assertEqual(snapshot(outside), outside_before)

    def test_two_downloads_of_one_name_at_once_both_arrive_whole(self):
        s = Session(self, notifications=True)
        bodies = {n: (f"download {n};" * 40000).encode() for n in (1, 2)}
        gates = {n: threading.Event() for n in (1, 2)}
        for gate in gates.values():
            self.addCleanup(gate.set)
        for n in (1, 2):
            s.server.pages[f"/held{n}"] = held_back(bodies[n], gates[n])
        # Each is a download, writing, before the next starts: a click while
        # the first is still only a navigation would cancel it.
        for n in (1, 2):
            s.order(link=f"/held{n}")
            wait_until(lambda: len([f for f in s.staged_files() if os.path.getsize(f) > 0]) == n,
                       f"download {n} to be under way", TIMEOUT)
        gates[2].set()
        self.assertEqual(s.notices(1)[-1]["summary"], "Downloaded export.csv")
        gates[1].set()
        self.assertEqual(s.notices(2)[-1]["summary"], "Downloaded export (1).csv")
        self.assertEqual(read(os.path.join(s.downloads, "export.csv")), bodies[2])
        self.assertEqual(read(os.path.join(s.downloads, "export (1).csv")), bodies[1])
        self.assertEqual(staging_leftovers(s.downloads), [])

    def test_a_large_download_arrives_whole(self):
        size = 64 * 1024 * 1024
        data = random.Random(20240301).randbytes(size)
        s = Session(self, notifications=True)
        s.server.pages["/archive.tar.gz"] = attachment(data, "archive.tar.gz",
                                                        "application/gzip")
        s.order(link="/archive.tar.gz")
        self.assertEqual(s.notices(1)[-1]["summary"], "Downloaded archive.tar.gz")
        saved = os.path.join(s.downloads, "archive.tar.gz")
        self.assertEqual(os.path.getsize(saved), size)
        self.assertEqual(hashlib.sha256(read(saved)).hexdigest(),
                         hashlib.sha256(data).hexdigest())
        self.assertEqual(os.listdir(s.downloads), ["archive.tar.gz"])

    def test_what_the_window_cannot_show_is_saved_and_the_page_stays(self):
        # Sent without "attachment": a browser saves these too.
        files = [("a zip archive", "/files/photos.zip", "application/zip", "photos.zip"),
                 ("unnamed bytes", "/files/data.bin", "application/octet-stream", "data.bin")]
        s = Session(self, notifications=True)
        for i, (kind, path, content_type, name) in enumerate(files):
            with self.subTest(kind):
                body = f"{kind}\n".encode()
                s.server.pages[path] = (200, content_type, body)
                s.order(link=path)
                self.assertEqual(s.notices(i + 1)[-1]["summary"], f"Downloaded {name}")
                self.assertEqual(read(os.path.join(s.downloads, name)), body)
        s.still_on_its_page()

    def test_names_from_the_server_stay_inside_the_download_folder(self):
        escaped = f"escaped-{os.getpid()}.csv"
        names = [f"../../{escaped}", f"/tmp/{escaped}", "..", ".", "", "sub/dir/inner.csv",
                 "a\\b.csv", "ctl\x01\x1b[31m.csv", "\u202egnp.exe", "x" * 400 + ".csv",
                 ".bashrc"]
        s = Session(self, notifications=True)
        for i, name in enumerate(names):
            with self.subTest(repr(name)):
                s.server.pages[f"/named{i}"] = (
                    200, "text/csv", b"x",
                    [("Content-Disposition",
                      "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))])
                s.order(link=f"/named{i}")
                s.notices(i + 1)
        saved = os.listdir(s.downloads)
        self.assertEqual(len(saved), len(names), saved)
        for name in saved:
            with self.subTest(saved=name):
                self.assertNotIn(name, (".", ".."))
                self.assertLessEqual(len(name.encode()), 255)
                self.assertFalse([c for c in name if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F
                                  or c in "\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"])
                self.assertTrue(os.path.isfile(os.path.join(s.downloads, name)))
        for outside in (os.path.join(s.home, escaped), os.path.join("/tmp", escaped),
                        os.path.join(os.path.dirname(s.home), escaped)):
            self.assertFalse(os.path.lexists(outside), outside)
        self.assertEqual([n for n in s.entries("Notify") if "failed" in n["summary"]], [])


class FailureTest(unittest.TestCase):
    def test_a_failed_download_leaves_nothing_and_says_so(self):
        cases = [
            ("the connection is cut mid-way", cut_short, None),
            ("the server answers 404", attachment(b"no such export", status=404),
             "The server answered 404 (Not Found)."),
            ("the server answers 500", attachment(b"it broke", status=500),
             "The server answered 500 (Internal Server Error)."),
        ]
        s = Session(self, notifications=True)
        os.makedirs(s.downloads)
        # The engine's own save deletes the file a failed download was to
        # replace: the user's file of the same name must survive each failure.
        with open(os.path.join(s.downloads, "export.csv"), "wb") as f:
            f.write(b"the user's own export")
        before = snapshot(s.downloads)
        for i, (kind, page, reason) in enumerate(cases):
            with self.subTest(kind):
                s.server.pages[f"/failing{i}"] = page
                s.order(link=f"/failing{i}")
                notice = s.notices(i + 1)[-1]
                self.assertEqual(notice["summary"], "Download of export.csv failed")
                if reason is None:
                    self.assertTrue(notice["body"], notice)
                else:
                    self.assertEqual(notice["body"], reason)
                self.assertEqual(notice["actions"], [])
                self.assertEqual(notice["hints"]["category"], "transfer.error")
                self.assertEqual(snapshot(s.downloads), before, "nothing left, nothing lost")
        s.still_on_its_page()


class EndingMidDownloadTest(unittest.TestCase):
    def test_what_a_run_ending_mid_download_leaves_is_gone_by_the_next(self):
        endings = [
            ("the window is closed", lambda s: s.app.close(), True),
            ("SIGTERM", lambda s: (s.app.process.send_signal(signal.SIGTERM), s.app.wait()), False),
        ]
        for ending, end, clean_at_once in endings:
            with self.subTest(ending):
                s = Session(self)
                gate = threading.Event()
                self.addCleanup(gate.set)
                body = b"partial;" * (1024 * 1024)
                s.server.pages["/slow.csv"] = held_back(body, gate, sent_first=1024 * 1024)
                s.order(link="/slow.csv")
                wait_until(lambda: [f for f in s.staged_files() if os.path.getsize(f) > 0],
                           "the download to be under way", TIMEOUT)
                end(s)
                if clean_at_once:
                    self.assertEqual(os.listdir(s.downloads), [])
                gate.set()
                s.start()
                wait_until(lambda: not staging_leftovers(s.downloads),
                           "the next run to clear what the last one left", TIMEOUT)
                self.assertEqual(os.listdir(s.downloads), [])


# The desktop's folder handler, as its launcher entry names it: what the
# program makes a startup id for when the click gave it none, and what opens
# the folder when no file manager answers on the bus. It writes the startup
# id it was started with, then its arguments, into the file "launched".
FOLDER_HANDLER = """#!/bin/sh
printf '%s\\n' "${DESKTOP_STARTUP_ID-none}" "$@" > "$HOME/launched.part"
mv "$HOME/launched.part" "$HOME/launched"
"""
FOLDER_HANDLER_ENTRY = """[Desktop Entry]
Type=Application
Name=Files
Exec=%s %%U
MimeType=inode/directory;
StartupNotify=true
"""


def install_folder_handler(home):
    handler = os.path.join(home, "files.sh")
    with open(handler, "w") as f:
        f.write(FOLDER_HANDLER)
    os.chmod(handler, 0o755)
    applications = os.path.join(home, ".local/share/applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "files.desktop"), "w") as f:
        f.write(FOLDER_HANDLER_ENTRY % handler)
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\ninode/directory=files.desktop\n")


class NotificationTest(unittest.TestCase):
    # A token as GNOME Shell sends on X11: a startup-notification id, whose
    # time (0: none) the window takes as the click's.
    TOKEN = "gnome-shell/Quorvane Organizer/3046-8-organizer_TIME0"

    def test_a_saved_download_is_announced_and_its_action_shows_it_in_its_folder(self):
        # The click's token goes on to the program that shows the file, so
        # that its window may take the focus: the file manager on the bus,
        # or without one, the folder's handler. Without a token, the display
        # makes one for the folder's handler.
        made_by_the_display = r"^.+_TIME\d+$"
        cases = [(self.TOKEN, True, "^" + re.escape(self.TOKEN) + "$"),
                 ("", True, made_by_the_display),
                 (self.TOKEN, False, "^" + re.escape(self.TOKEN) + "$"),
                 ("", False, made_by_the_display)]
        for token, file_manager, startup_id in cases:
            with self.subTest(token=token, file_manager=file_manager):
                home = tempfile.mkdtemp(prefix="quorvane-downloads-")
                self.addCleanup(shutil.rmtree, home, True)
                install_folder_handler(home)
                s = Session(self, notifications=True, click=True, token=token,
                            file_manager=file_manager, home=home)
                try:
                    self.assertRegex(self.shown_with(s, file_manager), startup_id)
                finally:
                    # The next session's stand-in takes the bus names.
                    s.app.stop()
                    s.stand_in.terminate()
                    s.stand_in.wait(10)

    def shown_with(self, s, file_manager):
        """Has the page download a file and the notice be clicked; returns
        the startup id the file was shown with."""
        s.server.pages["/export.csv"] = attachment(EXPORT)
        s.order(link="/export.csv")
        notice = s.notices(1)[0]
        del notice["id"]
        self.assertEqual(notice, {
            "call": "Notify", "app": "Quorvane Organizer", "icon": "quorvane-organizer",
            "summary": "Downloaded export.csv", "body": "In ~/Downloads",
            "actions": ["default", "Show in Folder"],
            "hints": {"desktop-entry": "quorvane-organizer", "category": "transfer.complete"}})
        if file_manager:
            [shown] = wait_until(lambda: s.entries("ShowItems"), "the file manager to be asked",
                                 TIMEOUT, describe=s.app.describe)
            self.assertEqual(shown["uris"], [
                "file://" + urllib.parse.quote(os.path.join(s.downloads, "export.csv"))])
            return shown["startup_id"]
        launched = os.path.join(s.home, "launched")
        wait_until(lambda: os.path.exists(launched), "the folder's handler to start", TIMEOUT,
                   describe=s.app.describe)
        with open(launched) as f:
            startup_id, folder = f.read().splitlines()
        self.assertEqual(folder, s.downloads)
        return startup_id


# Downloads COUNT files at once when the user types "a" (one press), or as
# it loads with START=1 (nobody pressed anything), and "pressed.txt" for
# each "b" typed; reports its height, which the bar above it takes from.
# Each download comes in a frame of its own: links clicked one after the
# other in one frame would each cancel the one before.
BURST_PAGE = """<!doctype html><meta charset="utf-8"><body style="margin:0"><script>
const COUNT = %(count)d;
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const full = innerHeight;
addEventListener('resize', () => report({step: 'height', height: innerHeight}));
function save(name) {
  const frame = document.createElement('iframe');
  frame.style.display = 'none';
  frame.src = '/' + name;
  document.body.appendChild(frame);
}
const burst = () => { for (let i = 0; i < COUNT; i++) save('burst-' + i + '.txt'); };
addEventListener('keydown', (e) => {
  if (e.key === 'a') burst();
  if (e.key === 'b') save('pressed.txt');
  // One more once the handler is done, as a page that goes on after an
  // await does.
  if (e.key === 'c') { save('pressed.txt'); setTimeout(() => save('later.txt'), 0); }
});
if (%(start)d) burst();
report({step: 'ready', full});
</script>"""


class GestureTest(unittest.TestCase):
    """A page gets one download per press of the user's; more, or any that
    nobody pressed anything for, wait for the user's answer to one question,
    which is kept."""

    def start(self, count, start=False, answer=None):
        self.home = tempfile.mkdtemp(prefix="quorvane-downloads-")
        self.addCleanup(shutil.rmtree, self.home, True)
        settings = os.path.join(self.home, ".config/gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-enable-animations=false\n")
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.origin = self.server.url.rstrip("/")
        if answer:
            allow_downloads(self.home, self.origin, answer)
        self.server.pages["/"] = BURST_PAGE % {"count": count, "start": int(start)}
        for name in [f"burst-{i}.txt" for i in range(count)] + ["pressed.txt", "later.txt"]:
            self.server.pages["/" + name] = attachment(name.encode(), name, "text/plain")
        self.app = Program(PRODUCT, display, self.server.url, home=self.home,
                           env=dict(QUIET_GTK)).start()
        self.addCleanup(self.app.stop)
        self.window = self.app.main_window()
        self.reports = Reports(self.server)
        self.full = self.reports.step("ready")["full"]
        self.downloads = os.path.join(self.home, "Downloads")

    def saved_so_far(self):
        return f"saved: {self.saved()}"

    def saved(self):
        if not os.path.isdir(self.downloads):
            return []
        return sorted(n for n in os.listdir(self.downloads) if not n.startswith(STAGING_PREFIX))

    def bar_up(self):
        return self.reports.until(lambda r: r.get("step") == "height" and r["height"] < self.full,
                                  "the bar")

    def answer(self, keys):
        """Reaches the bar with F6 and presses Return until it takes it (its
        buttons ignore input for a moment after it appears)."""
        display.key(self.window, "F6", *keys)
        deadline = time.monotonic() + patience(TIMEOUT)
        # Focused once: the window coming back to the front would start the
        # buttons' wait again.
        while not self.reports.until(
                lambda r: r.get("step") == "height" and r["height"] == self.full,
                "the bar gone", timeout=0.3, required=False):
            self.assertLess(time.monotonic(), deadline, "the bar never took Return")
            display.run("xdotool", "key", "--clearmodifiers", "Return")

    def answers(self):
        path = os.path.join(self.home, ".local/share/com.quorvane.organizer/permissions.json")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)["origins"].get(self.origin)

    def test_one_press_one_download_and_more_ask_once(self):
        self.start(count=5)
        # As soon as the page is there: on a busy machine the key reaches
        # the window before the engine's word that the page committed.
        display.key(self.window, "a")
        self.bar_up()
        # The press's own download did not wait for the answer: whichever of
        # the five the server answered first (they are asked for at once).
        first = wait_until(self.saved, "the press's download")
        self.assertEqual(len(first), 1, first)
        self.assertRegex(first[0], r"^burst-[0-4]\.txt$")
        self.answer(["Tab"])  # Allow
        names = [f"burst-{i}.txt" for i in range(5)]
        wait_until(lambda: self.saved() == names, "the others, once allowed",
                   describe=self.saved_so_far)
        self.assertEqual(self.answers(), {"automatic-downloads": "granted"})
        heights = {r["height"] for r in self.reports.log if r.get("step") == "height"}
        self.assertEqual(len(heights - {self.full}), 1, "one question for them all")
        self.assertEqual(self.app.close(), 0, self.app.stderr)

    def test_a_key_the_page_leaves_is_still_one_press(self):
        # The engine hands a key the page did not take back to the window,
        # after the page's handler: the same press again, which must not
        # give what the page asks for after its handler a download too.
        self.start(count=0)
        display.key(self.window, "c")
        self.bar_up()
        first = wait_until(self.saved, "the press's download")
        self.assertIn(first, [["later.txt"], ["pressed.txt"]])
        self.assertEqual(self.app.close(), 0, self.app.stderr)

    def test_downloads_nobody_pressed_for_wait_and_a_block_drops_them(self):
        self.start(count=5, start=True)
        self.bar_up()
        self.assertEqual(self.saved(), [], "nothing saved before the answer")
        self.answer(["Tab", "Tab"])  # Block
        self.assertEqual(self.answers(), {"automatic-downloads": "denied"})
        # A blocked site still gets the download of each press; the five
        # went before it, and one of them still on its way then never takes
        # it (nor that of a Return that reached the page as the bar went).
        display.key(self.window, "b")
        wait_until(lambda: "pressed.txt" in self.saved(), "the pressed download",
                   describe=self.saved_so_far)
        self.assertEqual(self.saved(), ["pressed.txt"])
        self.assertEqual(self.app.close(), 0, self.app.stderr)

    def test_a_kept_answer_is_given_without_asking(self):
        for answer, saved in (("granted", [f"burst-{i}.txt" for i in range(3)]),
                              ("denied", ["pressed.txt"])):
            with self.subTest(answer):
                self.start(count=3, start=True, answer=answer)
                # Pressed while the three the page started by itself may
                # still be on their way: the press's download is its own.
                display.key(self.window, "b")
                wait_until(lambda: "pressed.txt" in self.saved(), "the pressed download",
                           describe=self.saved_so_far)
                if answer == "granted":
                    wait_until(lambda: len(self.saved()) == 4, "every download",
                               describe=self.saved_so_far)
                    saved = saved + ["pressed.txt"]
                self.assertEqual(self.saved(), sorted(saved))
                self.assertEqual(self.app.close(), 0, self.app.stderr)
                self.assertFalse([r for r in self.reports.pending if r.get("step") == "height"],
                                 "no bar came up")


class FolderTest(unittest.TestCase):
    """Without a session bus: the downloads land all the same, quietly."""

    def test_downloads_go_to_the_configured_folder_or_else_to_downloads(self):
        elsewhere = tempfile.mkdtemp(prefix="quorvane-elsewhere-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        cases = [
            ("nothing configured", None, "Downloads", False),
            ("other folders only", 'XDG_DESKTOP_DIR="$HOME/Bureau"\n', "Downloads", False),
            ("configured", 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n', "Téléchargements",
             True),
            ("configured but missing", 'XDG_DOWNLOAD_DIR="$HOME/Mes fichiers/Reçus"\n',
             "Mes fichiers/Reçus", False),
            ("switched off (the home folder)", 'XDG_DOWNLOAD_DIR="$HOME/"\n', "Downloads", False),
            ("outside the home folder", f'XDG_DOWNLOAD_DIR="{elsewhere}/dl"\n',
             f"{elsewhere}/dl", False),
        ]
        for case, user_dirs, folder, exists in cases:
            with self.subTest(case):
                home = tempfile.mkdtemp(prefix="quorvane-downloads-")
                self.addCleanup(shutil.rmtree, home, True)
                folder = os.path.join(home, folder)
                if exists:
                    os.makedirs(folder)
                s = Session(self, user_dirs=user_dirs, home=home)
                s.server.pages["/export.csv"] = attachment(EXPORT)
                s.order(link="/export.csv")
                saved = os.path.join(folder, "export.csv")
                self.assertEqual(s.file(saved), EXPORT)
                s.still_on_its_page()
                self.assertEqual(s.app.close(), 0)
                self.assertEqual(os.listdir(folder), ["export.csv"])
                if folder != os.path.join(home, "Downloads"):
                    self.assertFalse(os.path.exists(os.path.join(home, "Downloads")))
                self.assertIn(f"quorvane-organizer: downloaded {saved}\n", s.app.stderr)
                self.assertNotIn("CRITICAL", s.app.stderr)
                self.assertNotIn("WARNING", s.app.stderr)


if __name__ == "__main__":
    unittest.main()
