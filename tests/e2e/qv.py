"""End-to-end test kit: a real X server (Xvfb), a loopback HTTP server that
plays the remote application, and the real program started as a user would.

    with Display() as display, RemoteServer() as server:
        server.plan = [{"id": "s1", "cmd": "get_server_url"}]
        with Program(HARNESS, display, server.url) as app:
            results = server.wait_done()

A Weston (weston.py) stands in for the Display to run the program on Wayland.
"""

import http.server
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import types

PRODUCT = os.environ.get("QUORVANE_BIN", "quorvane-organizer")
HARNESS = os.environ.get("QUORVANE_HARNESS", "quorvane-organizer-harness")
CLOSE_WINDOW = os.environ.get("QUORVANE_CLOSE_WINDOW", "x11-close-window")
DRAG_SOURCE = os.environ.get("QUORVANE_DRAG_SOURCE", "drag-source")
TITLE = "Quorvane Organizer"
# Every cap on a wait below is multiplied by this: a sanitized build runs several
# times slower. Waits end on their condition, so a larger cap costs nothing when
# all is well.
TIME_SCALE = float(os.environ.get("QUORVANE_TIME_SCALE", "1"))
# The cap, in seconds before scaling, on a wait for what must happen (a
# window, a page's report, an exit): a 2-core CI machine running two
# end-to-end files at once has taken more than 30 s to show a first window.
# Waits that show that something does NOT happen are short and unscaled
# instead, and say why where they are.
PATIENCE = 90


def patience(seconds=PATIENCE):
    """How long a wait for what must happen may take, in seconds: its cap
    times the time scale."""
    return seconds * TIME_SCALE


# The system's Python, which has the toolkit's bindings (screen reads).
SYSTEM_PYTHON = "/usr/bin/python3"
# No desktop session here: GTK's settings stay in memory and away from the
# accessibility bus. Read-only: a test adds its own variables to a copy.
QUIET_GTK = types.MappingProxyType({"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"})


def wait_until(condition, what, timeout=PATIENCE, describe=None):
    """The first true value of condition(), checked until `timeout` seconds
    (times the time scale) have passed; then the test fails, naming `what`
    and adding what `describe()` says (the program's state)."""
    limit = patience(timeout)
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            extra = f"; {describe()}" if describe else ""
            raise AssertionError(f"{what}: not within {limit:g}s{extra}")
        time.sleep(0.1)


class PrivateBus:
    """A session bus of its own with no service folders: nothing can be
    started on it, so no file manager, portal or notification server of the
    machine answers and nothing outside the test is launched through it.
    It listens at a fixed socket, and its address names no guid (a new bus
    has another), so that after `restart()` a program finds the new bus
    where the old one was, as after a session's bus restarted."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="quorvane-bus-")
        self.socket = os.path.join(self.folder, "bus")
        self.address = "unix:path=" + self.socket
        self.config = os.path.join(self.folder, "bus.conf")
        with open(self.config, "w") as f:
            f.write(self.CONFIG.format(socket=self.socket))
        self.process = None
        return self.start()

    def start(self):
        """Starts the bus (again); it listens when this returns."""
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={self.config}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self.process.stdout.readline().strip():
            self.__exit__()
            raise RuntimeError("dbus-daemon did not start")
        return self

    def stop(self):
        """Kills the bus, as a session's bus that goes away: every client's
        connection closes."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)
        self.process.stdout.close()

    def restart(self):
        """A new bus at the same address."""
        self.stop()
        return self.start()

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        if self.process:
            self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def env(self):
        """The environment that puts a program on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}


class Display:
    """A private Xvfb server; no window manager."""

    def __init__(self, size="1920x1080x24"):
        self.size = size
        self.name = None
        self.process = None

    def __enter__(self):
        # -displayfd may hand out a number whose socket another server holds
        # without a lock file: keep only a server that answers as itself.
        for _ in range(5):
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as pipe:
                number = pipe.readline().strip()
            if number and self.process.poll() is None:
                self.name = ":" + number
                probe = subprocess.run(["xdpyinfo", "-display", self.name], capture_output=True,
                                       text=True, timeout=patience())
                if probe.returncode == 0 and self.size.split("x")[0] in probe.stdout:
                    return self
            self.process.kill()
            self.process.wait()
            time.sleep(0.5)
        raise RuntimeError("Xvfb did not start")

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)

    def env(self):
        return {"DISPLAY": self.name}

    def run(self, *args, check=True, timeout=PATIENCE):
        """Runs an X client (xdotool, xprop, …) on this display; returns stdout."""
        result = subprocess.run(list(args), env={**os.environ, "DISPLAY": self.name},
                                capture_output=True, text=True, timeout=patience(timeout))
        if check and result.returncode != 0:
            raise RuntimeError(f"{args} failed: {result.stderr}")
        return result.stdout

    def find_windows(self, name_regex, timeout=PATIENCE):
        """Top-level windows whose name matches, waiting until there is one
        (for `timeout` seconds times the time scale)."""
        deadline = time.monotonic() + patience(timeout)
        while True:
            ids = self.windows_named(name_regex)
            if ids:
                return ids
            if time.monotonic() > deadline:
                raise TimeoutError(f"no window named {name_regex!r} within {patience(timeout):g}s; "
                                   f"there are: {self.window_names()}")
            time.sleep(0.1)

    def windows_named(self, name_regex):
        """The shown top-level windows whose name matches, now."""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False)
        return [int(line) for line in out.split()]

    def health(self):
        """Whether the server still answers on its socket, for failure reports."""
        socket_path = f"/tmp/.X11-unix/X{self.name[1:]}"
        probe = subprocess.run(["xdpyinfo", "-display", self.name], capture_output=True,
                               text=True, timeout=patience())
        return (f"{self.name}: socket file {'present' if os.path.exists(socket_path) else 'gone'}, "
                f"server {'alive' if self.process.poll() is None else 'ended'}, "
                f"xdpyinfo {probe.returncode} {probe.stderr.strip()[:200]!r}")

    def window_names(self):
        """Every named window on the display, for failure reports."""
        out = self.run("xdotool", "search", "--name", ".", check=False)
        names = []
        for window in out.split():
            name = self.run("xdotool", "getwindowname", window, check=False).strip()
            pid = self.run("xdotool", "getwindowpid", window, check=False).strip()
            names.append(f"{window} {name!r} pid={pid or '?'}")
        return names

    def transient_for(self, window_id):
        """The window that window_id stands in front of, or None."""
        out = self.run("xprop", "-id", str(window_id), "WM_TRANSIENT_FOR", check=False)
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def menus_shown(self):
        """The override-redirect windows the X server shows now (GTK's open
        menus; nothing else of the program's is override-redirect), as
        (id, x, y, width, height)."""
        tree = self.run("xwininfo", "-root", "-children")
        shown = []
        for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
            info = self.run("xwininfo", "-id", window, check=False)
            if "IsViewable" not in info or "Override Redirect State: yes" not in info:
                continue
            numbers = {key: int(value) for key, value in re.findall(
                r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
            box = (numbers["Absolute upper-left X"], numbers["Absolute upper-left Y"],
                   numbers["Width"], numbers["Height"])
            # GTK keeps a small helper window of its own off the screen.
            if box[0] + box[2] > 0 and box[1] + box[3] > 0:
                shown.append((int(window, 16), *box))
        return shown

    def close_window(self, window_id):
        """Closes a window as a window manager's close button does."""
        self.run(CLOSE_WINDOW, str(window_id))

    def key(self, window_id, *keys):
        self.run("xdotool", "windowfocus", "--sync", str(window_id))
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def ink(self, window_id, part=None):
        """The share of the window's pixels that are dark (text, borders), as
        the X server holds them: 0.0 for a blank page. `part`: (x, y, width,
        height) in the window, for a part of it only."""
        geometry = self.run("xdotool", "getwindowgeometry", "--shell", str(window_id))
        box = dict(line.split("=", 1) for line in geometry.split())
        if part:
            x, y, width, height = part
            box = {"X": str(int(box["X"]) + x), "Y": str(int(box["Y"]) + y),
                   "WIDTH": str(width), "HEIGHT": str(height)}
        script = (
            "import sys, gi\n"
            "gi.require_version('Gdk', '3.0')\n"
            "from gi.repository import Gdk\n"
            "x, y, w, h = map(int, sys.argv[1:])\n"
            "shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)\n"
            "data, n, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()\n"
            "dark = sum(1 for row in range(0, h, 2) for col in range(0, w, 2)\n"
            "           if sum(data[row * stride + col * n + k] for k in range(3)) < 3 * 128)\n"
            "print(dark / ((h + 1) // 2 * ((w + 1) // 2)))\n")
        out = self.run(SYSTEM_PYTHON, "-c", script, box["X"], box["Y"], box["WIDTH"], box["HEIGHT"])
        return float(out)

    def set_layouts(self, layouts):
        """Sets the keyboard layouts ("ru,us": the first one active), as
        setxkbmap does. Only while a program is connected: Xvfb resets its
        keymap when its last client leaves."""
        self.run("setxkbmap", "-layout", layouts)
        query = self.run("setxkbmap", "-query")
        if not re.search(r"^layout:\s+" + re.escape(layouts) + "$", query, re.M):
            raise RuntimeError(f"the layouts {layouts} were not set: {query}")

    def window_origin(self, window_id):
        """Where the window's inside (the page, with no menu bar) starts on the screen."""
        geometry = self.run("xdotool", "getwindowgeometry", "--shell", str(window_id))
        box = dict(line.split("=", 1) for line in geometry.split())
        return int(box["X"]), int(box["Y"])

    def pixels(self, x, y, width, height):
        """The screen's pixels in a box, as the X server holds them: rows of
        (red, green, blue)."""
        script = (
            "import sys, gi\n"
            "gi.require_version('Gdk', '3.0')\n"
            "from gi.repository import Gdk\n"
            "x, y, w, h = map(int, sys.argv[1:])\n"
            "shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)\n"
            "data, n, stride = shot.get_pixels(), shot.get_n_channels(), shot.get_rowstride()\n"
            "print(''.join(data[row * stride + col * n:row * stride + col * n + 3].hex()\n"
            "              for row in range(h) for col in range(w)))\n")
        out = bytes.fromhex(self.run(SYSTEM_PYTHON, "-c", script, str(x), str(y), str(width),
                                     str(height)).strip())
        return [[tuple(out[(row * width + col) * 3:(row * width + col) * 3 + 3])
                 for col in range(width)] for row in range(height)]

    def type(self, window_id, text):
        self.run("xdotool", "windowfocus", "--sync", str(window_id))
        self.run("xdotool", "type", "--delay", "20", text)


def linger(display, x, y, hovered, timeout=PATIENCE):
    """Keeps the pressed pointer over (x, y), a pixel this way or that,
    until hovered() is true."""
    deadline = time.monotonic() + patience(timeout)
    step = 0
    while not hovered():
        if time.monotonic() > deadline:
            raise TimeoutError(f"the page never saw the drag at {x}, {y}")
        step += 1
        display.run("xdotool", "mousemove", str(x + step % 2), str(y))
        display.run("xdotool", "sleep", "0.1")


class DragSource:
    """The drag-source helper window (tests/e2e/drag_source.c) offering one
    link, or several addresses one a line (a file manager's list of files)."""

    def __init__(self, display, link, x, y):
        self.display = display
        # Right of the program's window (1280 wide, at the top left).
        self.x, self.y = x + 100, y + 50
        self.process = subprocess.Popen([DRAG_SOURCE, "drag-source", link, str(x), str(y)],
                                        env={**os.environ, **display.env()},
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.ready = threading.Event()
        self.ended = threading.Semaphore(0)
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(patience()):
            raise TimeoutError("the drag source did not map")

    def _read(self):
        for line in self.process.stdout:
            if line.strip() == "ready":
                self.ready.set()
            elif line.strip() == "drag-end":
                self.ended.release()

    def drag_onto(self, x, y, hovered=None):
        """Drags from the source window to (x, y) on the screen as a user
        does: press, move in steps, release; returns once the drag ended.
        With `hovered`, the pointer lingers over the point, moving a pixel at
        a time as a hand does, until hovered() is true (the page saw the drag
        there) before it lets go."""
        for step in (["mousemove", str(self.x), str(self.y)], ["mousedown", "1"],
                     ["mousemove", str(self.x - 40), str(self.y + 10)],
                     ["mousemove", "1400", str(self.y + 50)], ["mousemove", str(x + 40), str(y + 20)],
                     ["mousemove", str(x), str(y)]):
            self.display.run("xdotool", *step)
            self.display.run("xdotool", "sleep", "0.15")
        if hovered is None:
            self.display.run("xdotool", "sleep", "0.5")
        else:
            linger(self.display, x, y, hovered)
        self.display.run("xdotool", "mouseup", "1")
        if not self.ended.acquire(timeout=patience()):
            raise TimeoutError("the drag did not end")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
class WindowManager:
    """A window manager on a Display (openbox), for what only one does:
    maximize, full screen, the frames whose positions a window keeps. Most
    tests run without one, as the program must work without."""

    def __init__(self, display):
        self.display = display
        self.process = None
        self.home = None

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-wm-")
        env = {**os.environ, "DISPLAY": self.display.name, "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "XDG_CACHE_HOME": os.path.join(self.home, ".cache")}
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + patience()
        while "window id #" not in self.display.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                    check=False):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the window manager did not start")
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)

    def states(self, window_id):
        """The window's _NET_WM_STATE atoms, as the window manager keeps them."""
        out = self.display.run("xprop", "-id", str(window_id), "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _send(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        server = self.server.owner
        path = self.path.split("?")[0]
        server.note(self)
        if path == "/plan.json":
            return self._send(200, json.dumps({"steps": server.plan}).encode(), "application/json")
        page = server.pages.get(path)
        if page is None:
            return self._send(404, b"not found")
        if callable(page):
            page = page(self)
            if page is None:
                return
        if isinstance(page, tuple):
            status, content_type, body, *extra = page
            headers = extra[0] if extra else ()
        else:
            status, content_type, body, headers = 200, "text/html; charset=utf-8", page, ()
        if isinstance(body, str):
            body = body.encode()
        self._send(status, body, content_type, headers)

    def do_POST(self):
        server = self.server.owner
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        path = self.path.split("?")[0]
        server.note(self)
        try:
            message = json.loads(body) if body else None
        except ValueError:
            message = body.decode(errors="replace")
        server.posts.setdefault(path, queue.Queue()).put(message)
        self._send(200, b"{}", "application/json")


class QuietHTTPServer(http.server.ThreadingHTTPServer):
    """A loopback HTTP server that says nothing when a client goes away
    mid-answer (the program cancels a load, a page navigates, a run ends)
    and still prints every other error of a handler."""

    daemon_threads = True
    GONE = (BrokenPipeError, ConnectionResetError, ConnectionAbortedError)

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], self.GONE):
            return
        super().handle_error(request, client_address)


class RemoteServer:
    """The remote application on loopback. `pages` maps a path to HTML (or a
    (status, content type, body[, headers]) tuple, or a callable taking the
    request handler); `plan` is the harness's list of steps. POSTed JSON is
    collected per path: /result (harness outcomes), /report, /beacon…"""

    handler = _Handler

    def __init__(self, port=0):
        self.pages = {}
        self.plan = []
        self.posts = {}
        self.requests = queue.Queue()
        self.asked = []  # (when, method, host, path, referrer) of every request
        self.httpd = None
        self.port = port

    def __enter__(self):
        self.httpd = QuietHTTPServer(("127.0.0.1", self.port), self.handler)
        self.httpd.owner = self
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    def note(self, handler):
        """Keeps a request that came: in `requests` for the tests, and when
        it came, for failure reports."""
        self.requests.put((handler.command, handler.path, dict(handler.headers)))
        self.asked.append((time.monotonic(), handler.command, handler.headers.get("Host", ""),
                           handler.path, handler.headers.get("Referer", "")))

    def asked_since(self, start):
        """What was asked of the server since `start` (a time.monotonic()
        value), in order, for failure reports."""
        return ", ".join(f"{when - start:.1f}s {method} {host}{path}"
                         + (f" (from {referrer})" if referrer else "")
                         for when, method, host, path, referrer in self.asked) or "nothing"

    def _queue(self, path):
        return self.posts.setdefault(path, queue.Queue())

    def next_post(self, path, timeout=PATIENCE):
        """The next message posted to `path`, waiting `timeout` seconds times
        the time scale."""
        return self.take_within(path, patience(timeout))

    def take_within(self, path, seconds):
        """The next message posted to `path` within `seconds`, not scaled:
        for a poll inside a scaled wait, or a short wait that shows that
        nothing comes."""
        try:
            return self._queue(path).get(timeout=seconds)
        except queue.Empty:
            raise TimeoutError(f"nothing posted to {path} within {seconds:g}s") from None

    def wait_done(self, timeout=PATIENCE):
        """Harness outcomes by step id, up to the {"done": true} message."""
        results = {}
        deadline = time.monotonic() + patience(timeout)
        while True:
            message = self.take_within("/result", max(0.1, deadline - time.monotonic()))
            if message.get("done"):
                return results
            if "error" in message and "id" not in message:
                raise AssertionError(message["error"])
            results[message["id"]] = message

    def wait_result(self, step_id, timeout=PATIENCE):
        """One harness outcome (for steps that are not awaited)."""
        deadline = time.monotonic() + patience(timeout)
        while True:
            message = self.take_within("/result", max(0.1, deadline - time.monotonic()))
            if message.get("id") == step_id:
                return message


class Reports:
    """What pages post to one path of a RemoteServer (/report), taken by
    condition: a report that comes before the one waited for stays for a
    later wait. `describe` adds to a failure (the program's state)."""

    def __init__(self, server, path="/report", describe=None):
        self.server = server
        self.path = path
        self.describe = describe
        self.log = []  # every report so far
        self.pending = []  # those no wait has taken yet

    def until(self, match, what, timeout=PATIENCE, required=True):
        """The first report `match` accepts, within `timeout` seconds times
        the time scale; when not `required`, None after `timeout` seconds as
        they are (a short wait that shows that no such report comes, or one
        step of a poll)."""
        for report in self.pending:
            if match(report):
                self.pending.remove(report)
                return report
        limit = patience(timeout) if required else timeout
        deadline = time.monotonic() + limit
        while True:
            left = deadline - time.monotonic()
            try:
                report = self.server.take_within(self.path, max(0.01, left))
            except TimeoutError:
                if not required:
                    return None
                extra = f"; {self.describe()}" if self.describe else ""
                raise AssertionError(f"no report of {what} within {limit:g}s; "
                                     f"the page reported {self.pending}{extra}") from None
            self.log.append(report)
            if match(report):
                return report
            self.pending.append(report)

    def step(self, name, timeout=PATIENCE):
        return self.until(lambda r: r.get("step") == name, name, timeout)


class StandIn:
    """A stand-in desktop service (a Python script next to this file) on a
    private session bus `bus` (its address), speaking JSON lines: commands
    on its standard input, records on its output. A record the stand-in
    marks as its own failure (`failed`) fails the wait it comes in."""

    def __init__(self, script, bus):
        self.process = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(os.path.dirname(os.path.abspath(__file__)), script)],
            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": bus.address},
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.next(lambda r: "ready" in r, "the stand-in's start")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))

    def failed(self, record):
        return "error" in record

    def next(self, match, what, timeout=PATIENCE):
        deadline = time.monotonic() + patience(timeout)
        seen = []
        while True:
            try:
                record = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no {what} within {patience(timeout):g}s; it saw {seen}") \
                    from None
            if self.failed(record):
                raise AssertionError(record["error"])
            if match(record):
                return record
            seen.append(record)

    def send(self, command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)
        self.reader.join(10)
        self.process.stdout.close()


class ConnectRecorder:
    """An https proxy that records the host of each CONNECT and refuses it."""

    def __init__(self):
        self.hosts = []
        self.seen = threading.Event()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen()
        threading.Thread(target=self._serve, daemon=True).start()

    def https_env(self):
        """The environment that sends the program's https through this proxy."""
        return {"https_proxy": self.url, "HTTPS_PROXY": self.url, "no_proxy": "", "NO_PROXY": ""}

    @property
    def url(self):
        return f"http://127.0.0.1:{self.sock.getsockname()[1]}"

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                request = conn.recv(4096).decode(errors="replace")
                line = request.split("\r\n", 1)[0].split()
                if len(line) >= 2 and line[0] == "CONNECT":
                    self.hosts.append(line[1])
                    self.seen.set()
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")


class Program:
    """The real program under a private HOME and XDG_DATA_HOME."""

    def __init__(self, binary, display, server_url=None, args=(), env=None, home=None, cwd=None):
        self.binary = binary
        self.display = display
        self.server_url = server_url
        self.args = list(args)
        self.extra_env = env or {}
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="quorvane-home-")
        self.cwd = cwd
        self.process = None
        self.stderr = ""

    def environment(self):
        # The display is the test's alone: not the session the tests run in,
        # X11 or Wayland.
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND_")) and k not in ("DISPLAY", "GDK_BACKEND")}
        env.update(self.display.env())
        env["HOME"] = self.home
        env["XDG_DATA_HOME"] = os.path.join(self.home, ".local/share")
        env["XDG_CACHE_HOME"] = os.path.join(self.home, ".cache")
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        env["XDG_RUNTIME_DIR"] = os.path.join(self.home, ".runtime")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        # No session bus unless a test brings its own: nothing on the machine
        # (portals, file managers) is started on the program's behalf.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.home, ".no-bus")
        env.pop("QUORVANE_SERVER_URL", None)
        if self.server_url is not None:
            env["QUORVANE_SERVER_URL"] = self.server_url
        env.update(self.extra_env)
        return {k: v for k, v in env.items() if v is not None}

    def start(self):
        self.process = subprocess.Popen([self.binary, *self.args], env=self.environment(),
                                        cwd=self.cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    @property
    def pid(self):
        return self.process.pid

    def main_window(self, timeout=PATIENCE):
        """The program's top-level window (the one with WM_NORMAL_HINTS of its own).
        A popup may carry the same name; it stands in front of the window
        (WM_TRANSIENT_FOR), which stands in front of nothing."""
        started = time.monotonic()
        deadline = started + patience(timeout)
        while True:
            for window in self.display.windows_named(f"^{TITLE}$"):
                pid = self.display.run("xdotool", "getwindowpid", str(window), check=False).strip()
                if pid == str(self.pid) and self.display.transient_for(window) is None:
                    return window
            ended = self.process.poll() is not None
            if ended or time.monotonic() > deadline:
                raise TimeoutError(
                    f"the program's window did not appear in {time.monotonic() - started:.1f}s; "
                    f"the program: {self.describe()}; windows: {self.display.window_names()}")
            time.sleep(0.1)

    def close(self, timeout=PATIENCE):
        """Closes the window as a user does; returns the exit status."""
        self.display.close_window(self.main_window())
        return self.wait(timeout)

    def wait(self, timeout=PATIENCE):
        try:
            _, self.stderr = self.process.communicate(timeout=patience(timeout))
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, self.stderr = self.process.communicate()
            raise
        return self.process.returncode

    def stderr_until(self, text, timeout=PATIENCE):
        """What the program wrote on stderr so far, read as it comes, up to
        `text`; it stays in `stderr` for later."""
        fd = self.process.stderr.fileno()
        os.set_blocking(fd, False)
        said = b""
        deadline = time.monotonic() + patience(timeout)
        while text.encode() not in said:
            if time.monotonic() > deadline:
                raise AssertionError(f"no {text!r} on stderr within {patience(timeout):g}s: "
                                     f"{said!r}")
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                raise AssertionError(f"stderr ended without {text!r}: {said!r}")
            said += chunk
        return said.decode(errors="replace")

    def describe(self):
        """What the process is doing, for failure reports: alive or not, and
        where each of its threads waits."""
        if self.process.poll() is not None:
            try:
                _, self.stderr = self.process.communicate(timeout=5)
            except (subprocess.TimeoutExpired, ValueError):
                pass
            return f"ended with {self.process.returncode}: {self.stderr[-2000:]!r}"
        threads = []
        for task in sorted(os.listdir(f"/proc/{self.pid}/task")):
            try:
                with open(f"/proc/{self.pid}/task/{task}/comm") as f:
                    comm = f.read().strip()
                with open(f"/proc/{self.pid}/task/{task}/wchan") as f:
                    wchan = f.read().strip()
            except OSError:
                continue
            threads.append(f"{comm}:{wchan}")
        return "running; threads " + ", ".join(threads)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.wait(10)
            except subprocess.TimeoutExpired:
                pass


def run_plan(steps, display, server, binary=HARNESS, timeout=PATIENCE, **program_options):
    """Runs the harness on a plan; returns outcomes by id and the exit status."""
    server.plan = steps
    with Program(binary, display, server.url, **program_options) as app:
        results = server.wait_done(timeout)
        status = app.close()
    return results, status
