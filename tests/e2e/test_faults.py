"""Faults around the running program: a crashed web process, signals and
window closes while a dialog is open or an inline command runs, page content
of sizes that froze the whole program, the data folder on a full file system,
things at start that never answer (a session bus, the config file), and
replies that overtook each other. The real program under Xvfb."""

import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

from qv import (HARNESS, PATIENCE, PRODUCT, QUIET_GTK, ConnectRecorder, Display, PrivateBus,
                Program, RemoteServer, Reports, patience)

DATA_FOLDER = ".local/share/com.quorvane.organizer"

REPORTING_PAGE = """<!DOCTYPE html><html><body><script>
document.cookie = 'visit=' + Date.now() + '; max-age=86400; path=/';
fetch('/report', {method: 'POST', body: JSON.stringify({
  href: location.href, started: performance.timeOrigin,
  hasGlobal: typeof window.__QUORVANE__ === 'object'})});
</script></body></html>"""



def setUpModule():
    global display, bus, quiet_gtk
    display = Display().__enter__()
    bus = PrivateBus().__enter__()
    # A private session bus, so that a file chooser opens at once.
    quiet_gtk = {**QUIET_GTK, **bus.env()}


def tearDownModule():
    bus.__exit__(None, None, None)
    display.__exit__(None, None, None)


def descendants(pid):
    """Processes under pid (children, grandchildren, ...), with their names."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        # The name in parentheses may hold spaces; the parent pid follows it.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry), os.path.basename(command)))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def web_processes(pid):
    return [child for child, name in descendants(pid) if name == "WebKitWebProcess"]


def channel_count(pid):
    """Descriptors that tie the host to its helper processes: sockets, pipes,
    event and shared-memory descriptors (a crash that leaked would leave some)."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        count += target.startswith(("socket:", "pipe:", "anon_inode:", "/memfd:"))
    return count


def settled_channel_count(pid, baseline, patience=3.0):
    """The channel count once a dead helper's descriptors are closed: the
    lowest of a few samples, taken until it is back at the baseline."""
    deadline = time.monotonic() + patience
    lowest = channel_count(pid)
    while lowest > baseline and time.monotonic() < deadline:
        time.sleep(0.2)
        lowest = min(lowest, channel_count(pid))
    return lowest


def cookies_database(home):
    return os.path.join(home, DATA_FOLDER, "cookies.sqlite")


def count_gets(server, path):
    count = 0
    while not server.requests.empty():
        method, request_path, _ = server.requests.get_nowait()
        if method == "GET" and request_path.split("?")[0] == path:
            count += 1
    return count


class WebProcessCrashTest(unittest.TestCase):
    def test_the_window_stays_and_the_remote_application_comes_back(self):
        # SIGSEGV sent from outside is taken by the JavaScript engine's own
        # handler; an abort and a kill are crashes it cannot hide. The web
        # process runs in a scratch folder, where a core dump would land.
        with RemoteServer() as server, tempfile.TemporaryDirectory() as cwd:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url, cwd=cwd) as app:
                first = server.next_post("/report")
                window = app.main_window()
                gets = count_gets(server, "/")
                time.sleep(0.5)
                channels = [channel_count(app.pid)]
                crashes = (signal.SIGABRT, signal.SIGKILL, signal.SIGKILL)
                for crash in crashes:
                    victims = web_processes(app.pid)
                    self.assertEqual(len(victims), 1, descendants(app.pid))
                    os.kill(victims[0], crash)
                    again = server.next_post("/report")
                    self.assertEqual(again["href"], server.url)
                    self.assertTrue(again["hasGlobal"])
                    self.assertGreater(again["started"], first["started"])
                    gets += count_gets(server, "/")
                    self.assertIsNone(app.process.poll(), "the program ended with its web process")
                    self.assertEqual(app.main_window(), window, "the same window shows the page")
                    self.assertNotIn(victims[0], web_processes(app.pid))
                    first = again
                    channels.append(settled_channel_count(app.pid, channels[0]))
                self.assertEqual(gets, 1 + len(crashes), "one load, then one reload per crash")
                # Only the channels count: after a while the engine also opens
                # its memory-pressure monitor (/proc and cgroup files), once.
                # A leak grows with every crash; one descriptor that the engine
                # opens late, once, does not.
                self.assertLessEqual(max(channels[1:]), channels[0] + 1, channels)
                self.assertLessEqual(channels[-1], channels[1] + 1, channels)
                self.assertEqual(app.close(), 0)


class CrashLoopTest(unittest.TestCase):
    def test_a_page_that_keeps_crashing_gets_the_error_page_and_a_way_back(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as cwd:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url, cwd=cwd) as app:
                server.next_post("/report")
                window = app.main_window()
                count_gets(server, "/")
                started = time.monotonic()
                # Three crashes a minute come back by themselves.
                for _ in range(3):
                    os.kill(web_processes(app.pid)[0], signal.SIGKILL)
                    server.next_post("/report")
                if time.monotonic() - started > 50:
                    self.skipTest("three crashes took most of a minute here")
                self.assertEqual(count_gets(server, "/"), 3)
                # The fourth shows the error page instead of a fourth reload.
                os.kill(web_processes(app.pid)[0], signal.SIGKILL)
                deadline = time.monotonic() + patience()
                while display.ink(window) <= 0.001 and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertGreater(display.ink(window), 0.001, "no error page on the screen")
                self.assertEqual(count_gets(server, "/"), 0, "the page was loaded a fourth time")
                # Reload is the way back.
                display.key(window, "F5")
                self.assertEqual(server.next_post("/report")["href"], server.url)
                self.assertEqual(app.close(), 0)


class EndingWhileBusyTest(unittest.TestCase):
    """SIGTERM and closing the window end the program with status 0 while a
    dialog is open or an inline command runs, and the cookie store stays a
    sound SQLite database with what was in it."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-faults-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.home])
        # A first run stores a cookie, so the database has content to lose.
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url, home=self.home, env=quiet_gtk) as app:
                server.next_post("/report")
                deadline = time.monotonic() + patience()
                while not self.stored_cookies() and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(app.close(), 0)
        self.assertTrue(self.stored_cookies(), "the first run stored no cookie")

    def stored_cookies(self):
        path = cookies_database(self.home)
        if not os.path.exists(path):
            return []
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return db.execute("SELECT name FROM moz_cookies").fetchall()

    def assert_cookie_store_sound(self):
        with sqlite3.connect(cookies_database(self.home)) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            names = [name for (name,) in db.execute("SELECT name FROM moz_cookies")]
        self.assertIn("visit", names)

    def start_with_dialog(self, server):
        server.plan = [{"id": "d", "cmd": "pick_directory", "wait": False}]
        app = Program(HARNESS, display, server.url, home=self.home, env=quiet_gtk).start()
        self.addCleanup(app.stop)
        try:
            display.find_windows("^Select Folder$")
        except TimeoutError as error:
            raise AssertionError(f"{error}; the program: {app.describe()}") from None
        return app

    def test_sigterm_while_a_dialog_is_open(self):
        with RemoteServer() as server:
            app = self.start_with_dialog(server)
            app.process.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait(), 0, app.stderr)
        self.assert_cookie_store_sound()

    def test_closing_the_window_while_a_dialog_is_open(self):
        with RemoteServer() as server:
            app = self.start_with_dialog(server)
            self.assertEqual(app.close(), 0, app.stderr)
        self.assert_cookie_store_sound()

    def test_sigterm_while_an_inline_command_runs(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            big = os.path.join(folder, "big.txt")
            with open(big, "w") as f:
                line = "0123456789abcdef" * 4 + "\n"
                f.write(line * (48 * 1024 * 1024 // len(line)))
            # The reads run on the main thread one after the other; the signal
            # is taken between two of them.
            server.plan = [{"id": "busy", "js": """
                const base = String(await Q.invoke('get_server_url')).replace(/\\/$/, '');
                fetch(base + '/busy', {method: 'POST', body: '{}'});
                for (let i = 0; i < 200; i++) await Q.invoke('read_text_file', {path: %s});
            """ % json.dumps(big)}]
            app = Program(HARNESS, display, server.url, home=self.home, env=quiet_gtk).start()
            self.addCleanup(app.stop)
            server.next_post("/busy")
            time.sleep(1.0)
            self.assertIsNone(app.process.poll())
            started = time.monotonic()
            app.process.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait(), 0, app.stderr)
            self.assertLess(time.monotonic() - started, 30)
            results = list(server.posts["/result"].queue) if "/result" in server.posts else []
            self.assertNotIn("busy", [m.get("id") for m in results],
                             "the reads were meant to outlast the signal")
        self.assert_cookie_store_sound()


# Sixteen mebi-characters: what a page put into a dialog, a title or a list
# to keep the user-interface thread laying text out for most of a minute.
HUGE = 16 * 1024 * 1024

HUGE_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin: 0; height: 100vh">%(body)s<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const huge = (words) => words.repeat(Math.ceil(%(huge)d / words.length));
%(script)s
</script></body></html>"""

REALM = 10000  # words; the network library takes no header of 64 KiB

# xdotool reads POSIX regular expressions.
SITE_SAYS = r"^127\.0\.0\.1:[0-9]+ says$"
LEAVE_QUESTION = r"^Leave Quorvane Organizer\?$"


def wait_for(condition, what, timeout=PATIENCE, describe=None):
    deadline = time.monotonic() + patience(timeout)
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError(f"{what} within {patience(timeout):g}s"
                         + (f"; {describe()}" if describe else ""))


def shows_dialog(title):
    def show(test, app, window, reports):
        display.find_windows(title)
    return show


def types_then_shows_dialog(test, app, window, reports):
    # The engine asks "leave?" only of pages the user has used.
    display.run("xdotool", "mousemove", "--window", str(window), "300", "300", "click", "1")
    display.key(window, "a")
    reports.step("typed")
    display.find_windows(SITE_SAYS)


def shows_tooltip(test, app, window, reports):
    # A tooltip comes once the pointer has rested a moment over the element;
    # nothing else of the program's is an override-redirect window.
    deadline = time.monotonic() + patience()
    while time.monotonic() < deadline:
        for x in ("300", "310"):
            display.run("xdotool", "mousemove", "--window", str(window), x, "300")
        try:
            return wait_for(display.menus_shown, "no tooltip", timeout=3)
        except AssertionError:
            continue
    test.fail(f"no tooltip; the program: {app.describe()}")


def chooses_from_the_option_list(test, app, window, reports):
    below = (20, 60, 300, 300)  # where the list comes, under the <select>; blank till then
    test.assertEqual(display.ink(window, below), 0.0)

    def open_list():
        display.run("xdotool", "mousemove", "--window", str(window), "100", "30", "click", "1")
        wait_for(lambda: display.ink(window, below) > 0.01, "no option list on the screen",
                 describe=app.describe)

    open_list()
    # Its search field has the keyboard: the 199,999th option, by keys alone.
    display.type(window, "199998")
    display.key(window, "Return")
    test.assertEqual(reports.step("chosen")["value"],
                     "199998")
    open_list()


def opens_a_titled_popup(test, app, window, reports):
    def popups():
        out = display.run("xdotool", "search", "--onlyvisible", "--pid", str(app.pid),
                          check=False)
        return [int(w) for w in out.split() if display.transient_for(int(w)) == window]

    def titled():
        for popup in popups():
            out = display.run("xprop", "-id", str(popup), "_NET_WM_NAME", check=False)
            found = re.search(r'= "(.*)"$', out.strip(), re.S)
            if found and found.group(1) != "Quorvane Organizer":
                return found.group(1)
        display.run("xdotool", "mousemove", "--window", str(window), "300", "300", "click", "1")
        return None

    name = wait_for(titled, "no popup titled by its page", describe=app.describe)
    test.assertLessEqual(len(name), 200, name[:80])
    test.assertTrue(name.startswith("title title ") and name.endswith("…"), name[:80])


class HugeContent:
    def __init__(self, name, script, show, body="", pages=None, unsaved=False):
        self.name = name
        self.page = HUGE_PAGE % {"body": body, "script": script, "huge": HUGE}
        self.show = show  # makes the widget come up and waits until it shows
        self.pages = pages or {}
        self.unsaved = unsaved  # the page asks before it is left


READY = "report({step: 'ready'})"

HUGE_CONTENT = [
    HugeContent("alert", READY + ".then(() => alert(huge('A long message. ')));",
                shows_dialog(SITE_SAYS)),
    HugeContent("confirm", READY + ".then(() => confirm(huge('A long question? ')));",
                shows_dialog(SITE_SAYS)),
    HugeContent("prompt, its proposed answer as long",
                READY + ".then(() => prompt(huge('Name? '), huge('proposed ')));",
                shows_dialog(SITE_SAYS)),
    HugeContent("alert over unsaved work: the close still asks",
                """addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });
document.addEventListener('keydown', () => {
  report({step: 'typed'}).then(() => alert(huge('Unsaved. ')));
}, {once: true});
""" + READY + ";", types_then_shows_dialog, body="<textarea></textarea>", unsaved=True),
    HugeContent("the title under the pointer",
                "document.getElementById('tip').title = huge('tip '); " + READY + ";",
                shows_tooltip, body='<div id="tip" style="position: fixed; inset: 0"></div>'),
    HugeContent("a <select> of 200,000 options",
                """const s = document.getElementById('s');
s.innerHTML = Array.from({length: 200000}, (_, i) => `<option value="${i}">Option ${i}</option>`)
    .join('');
s.addEventListener('change', () => report({step: 'chosen', value: s.value}));
""" + READY + ";",
                chooses_from_the_option_list,
                body='<select id="s" style="position: fixed; left: 20px; top: 20px; '
                     'width: 300px"></select>'),
    HugeContent("a popup's document.title",
                "addEventListener('click', () => window.open('/titled'), {once: true}); " +
                READY + ";", opens_a_titled_popup,
                pages={"/titled": HUGE_PAGE % {"body": "", "huge": HUGE,
                                               "script": "document.title = huge('title ');"}}),
    HugeContent("a server's sign-in realm",
                READY + ".then(() => { location.href = '/auth'; });", shows_dialog("^Sign In$"),
                pages={"/auth": (401, "text/plain", "sign in first",
                                 [("WWW-Authenticate", 'Basic realm="%s"' % ("realm " * REALM))])}),
    HugeContent("a file input accepting 200,000 types",
                "document.getElementById('f').accept = "
                "Array.from({length: 200000}, (_, i) => '.t' + i).join(','); " + READY + ";",
                lambda test, app, window, reports: (
                    display.run("xdotool", "mousemove", "--window", str(window), "300", "300",
                                "click", "1"),
                    display.find_windows("^Select File$")),
                body='<input id="f" type="file" style="position: fixed; inset: 0; '
                     'width: 100%; height: 100%">'),
]


class HugePageContentTest(unittest.TestCase):
    """Page text of any size in the program's native widgets: each widget
    comes up, and closing the window ends the program promptly; a page with
    unsaved work still gets its question first."""

    def test_each_widget_shows_and_the_window_still_closes(self):
        # QUORVANE_HUGE_ROWS: a regular expression that picks rows by name.
        only = re.compile(os.environ.get("QUORVANE_HUGE_ROWS", ""))
        for row in [row for row in HUGE_CONTENT if only.search(row.name)]:
            with self.subTest(row.name), RemoteServer() as server:
                server.pages["/"] = row.page
                server.pages.update(row.pages)
                with Program(PRODUCT, display, server.url, env=quiet_gtk) as app:
                    reports = Reports(server, describe=app.describe)
                    reports.step("ready")
                    window = app.main_window()
                    row.show(self, app, window, reports)
                    display.close_window(window)
                    if row.unsaved:
                        question = display.find_windows(LEAVE_QUESTION)[0]
                        display.key(question, "alt+l")
                    try:
                        status = app.wait()
                    except subprocess.TimeoutExpired:
                        self.fail("closing the window did not end the program")
                    self.assertEqual(status, 0, app.stderr)


@unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
class FullFileSystemTest(unittest.TestCase):
    """The data folder's file system is full. What the program does:
    - the data folder cannot be created: start-up fails clearly, status 101
      and "Failed to setup app: " with the system's error text;
    - the folder exists but nothing more fits: the program starts and works
      (the remote application loads and reports; what it stores is lost) and
      closes with status 0.
    Never a crash, a hang or a signal."""

    def mount_full(self, home, make_folder):
        data = os.path.join(home, ".local/share")
        os.makedirs(data)
        # Few inodes and few blocks: both kinds of "full".
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,nr_inodes=8,mode=0755",
                                 "tmpfs", data], capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", data])
        if make_folder:
            os.makedirs(os.path.join(home, DATA_FOLDER))
        with open(os.path.join(data, "filler"), "wb", buffering=0) as f:  # every block
            try:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
            except OSError:
                pass
        index = 0
        while True:  # every inode
            try:
                os.mkdir(os.path.join(data, f"filler{index}"))
                index += 1
            except OSError:
                break
        return data

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-full-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.home])

    def test_data_folder_cannot_be_created(self):
        self.mount_full(self.home, make_folder=False)
        app = Program(PRODUCT, display, "http://127.0.0.1:9/", home=self.home).start()
        self.assertEqual(app.wait(), 101)
        self.assertIn("Failed to setup app: ", app.stderr)
        self.assertIn("No space left on device", app.stderr)

    def test_data_folder_exists_but_nothing_fits(self):
        data = self.mount_full(self.home, make_folder=True)
        with self.assertRaises(OSError):
            open(os.path.join(data, "one-more"), "wb").close()
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url, home=self.home) as app:
                report = server.next_post("/report")
                self.assertEqual(report["href"], server.url)
                self.assertTrue(report["hasGlobal"])
                time.sleep(1)
                self.assertIsNone(app.process.poll())
                self.assertEqual(app.close(), 0, app.stderr)


class SilentBus:
    """A session bus that takes connections, says yes to their credentials,
    and then never answers a message."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvane-silent-bus-")
        self.path = os.path.join(self.folder, "bus")
        self.address = "unix:path=" + self.path
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.bind(self.path)
        self.sock.listen(16)
        self.clients = []
        self.connected = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.clients.append(conn)
            threading.Thread(target=self._authenticate, args=(conn,), daemon=True).start()

    def _authenticate(self, conn):
        pending = b""
        try:
            while True:
                data = conn.recv(4096)
                if not data:
                    return
                pending += data
                while b"\r\n" in pending:
                    line, pending = pending.split(b"\r\n", 1)
                    line = line.lstrip(b"\0")
                    if line == b"AUTH":  # which mechanisms: the one a bus always has
                        conn.sendall(b"REJECTED EXTERNAL\r\n")
                    elif line.startswith(b"AUTH EXTERNAL"):
                        conn.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
                    elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                        conn.sendall(b"AGREE_UNIX_FD\r\n")
                    elif line.startswith(b"BEGIN"):
                        self.connected.set()
                        while conn.recv(65536):  # every message read, none answered
                            pass
                        return
                    else:
                        conn.sendall(b"ERROR\r\n")
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for conn in self.clients:
            conn.close()
        shutil.rmtree(self.folder, True)


class NeverAnsweringTest(unittest.TestCase):
    """Nothing that never answers holds the first window."""

    def test_a_session_bus_that_never_answers(self):
        # Accessibility asks the session bus at start (no NO_AT_BRIDGE here,
        # as on a user's desktop); its client library waits 25 s a call.
        silent = SilentBus()
        self.addCleanup(silent.close)
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            env = {"DBUS_SESSION_BUS_ADDRESS": silent.address, "GSETTINGS_BACKEND": "memory"}
            with Program(PRODUCT, display, server.url, env=env) as app:
                self.assertTrue(silent.connected.wait(patience()), "the program never asked the bus")
                # Well inside the bus client's own 25-second timeout.
                app.main_window(timeout=15)
                self.assertEqual(server.next_post("/report", 15)["href"], server.url)
                self.assertEqual(app.close(), 0)
        self.assertIn("the session bus did not answer", app.stderr)

    def test_a_config_file_that_is_a_fifo_without_a_writer(self):
        proxy = ConnectRecorder()
        with tempfile.TemporaryDirectory() as home:
            config = os.path.join(home, ".config/quorvane-organizer")
            os.makedirs(config)
            os.mkfifo(os.path.join(config, "config.json"))
            with Program(PRODUCT, display, None, home=home, env=proxy.https_env()) as app:
                # The start page asked for the address and went to the default.
                self.assertTrue(proxy.seen.wait(patience()), "the start page never left")
                app.main_window()
                self.assertEqual(app.close(), 0)
        default = os.environ.get("QUORVANE_DEFAULT_SERVER_URL", "https://quorvane.com/organizer.php")
        self.assertEqual(proxy.hosts[0], default.split("://", 1)[1].split("/", 1)[0] + ":443")


# 64 reads in flight, one in four of a file large enough to come in slices.
IN_ORDER_JS = r"""
const C = %s;
let late = 0, wrong = 0;
for (let round = 0; round < C.rounds; round++) {
  let latest = -1;
  const calls = [];
  for (let i = 0; i < 64; i++) {
    const large = i %% 4 === 0;
    calls.push(Q.invoke('read_text_file', {path: large ? C.large : C.small}).then((text) => {
      if (text.length !== (large ? C.largeLength : C.smallLength)) wrong++;
      if (i < latest) late++;
      latest = Math.max(latest, i);
    }));
  }
  await Promise.all(calls);
}
return {late, wrong};
"""


class RepliesInOrderTest(unittest.TestCase):
    """Commands run one after the other; a large reply, which the page claims
    from the host in slices, must not resolve after the small replies to
    calls sent after it (they once overtook it, hundreds in a run)."""

    def test_sliced_and_whole_replies_resolve_in_the_order_sent(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            large, small = os.path.join(folder, "large.txt"), os.path.join(folder, "small.txt")
            large_text = "\u00e9" + "x" * (3 * 1024 * 1024)  # six slices
            with open(large, "w", encoding="utf-8") as f:
                f.write(large_text)
            with open(small, "w", encoding="utf-8") as f:
                f.write("small")
            config = {"rounds": 8, "large": large, "small": small,
                      "largeLength": len(large_text), "smallLength": 5}
            server.plan = [{"id": "order", "js": IN_ORDER_JS % json.dumps(config)}]
            with Program(HARNESS, display, server.url) as app:
                results = server.wait_done(180)
                status = app.close()
        self.assertEqual(status, 0, app.stderr)
        self.assertEqual(results["order"].get("ok"), {"late": 0, "wrong": 0}, results["order"])


if __name__ == "__main__":
    unittest.main()
