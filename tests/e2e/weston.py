"""Weston, the reference Wayland compositor, for end-to-end runs on Wayland:
the program is a Wayland client of a private Weston (WAYLAND_DISPLAY, no
DISPLAY, GDK_BACKEND=wayland), as in a GNOME or KDE Wayland session.

    with Weston() as weston, RemoteServer() as server:
        with Program(PRODUCT, weston, server.url) as app:
            [window] = weston.toplevels_of(app.pid)

Weston has two ways to run here. Headless (the default), it has no seat:
no keyboard, no pointer and so no clipboard either (a Wayland selection is
set and read by a client that has the keyboard focus). Nested in an Xvfb
(`nested_in`), it draws into a window of that X server and its seat is the
X server's keyboard and pointer, so xdotool's keys and clicks reach the
Wayland client that has the focus: Debian's Weston has neither a virtual
keyboard protocol nor its test protocol, and this is its one way to take
input without hardware.

Toplevels are read from Weston's debug protocol (`weston-debug
scene-graph`): each mapped window with its process, title, app id and box.

Debian's Weston has no xdg-activation, the protocol through which GNOME's
compositor lets a window take the focus; with `activations`, it loads the
tests' module for it (weston_activation.c, QUORVANE_WESTON_ACTIVATION), and
`activations()` lists the tokens clients made and activated windows with."""

import dataclasses
import json
import os
import re
import shutil
import subprocess
import tempfile

from qv import wait_until

ACTIVATION_MODULE = os.environ.get("QUORVANE_WESTON_ACTIVATION", "")

# No screen lock or blanking (either would take the keyboard and hide the
# windows), no animations (a window closing is gone at once), no panel, and
# no key repeat: a key held down by a slow run types once.
CONFIG = """[core]
idle-time=0

[shell]
locking=false
panel-position=none
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[keyboard]
repeat-rate=0
"""

# "View 0 (role xdg_toplevel, PID 535, surface ID 23, top-level window 'T' of
# app-id, 0x55cb1d816f20):" then "position: (0, 0) -> (1332, 889)".
VIEW = re.compile(r"\(role xdg_toplevel, PID (\d+), surface ID \d+, top-level window"
                  r"(?: '(.*)')?(?: of (.*))?, 0x[0-9a-f]+\):\n\s*position: "
                  r"\((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


@dataclasses.dataclass
class Toplevel:
    pid: int
    title: str
    app_id: str
    box: tuple  # x, y, width, height in the compositor's space (its shadows included)

    def centre(self):
        x, y, width, height = self.box
        return x + width // 2, y + height // 2


class Weston:
    def __init__(self, nested_in=None, size=(1920, 1080), activations=False):
        self.nested_in = nested_in
        self.size = size
        self.with_activations = activations
        self.process = None
        self.x_window = None

    def __enter__(self):
        # Weston's socket and lock file live in a runtime folder of its own
        # (0700, as XDG_RUNTIME_DIR must be); the program reaches the socket
        # by its path and keeps its own runtime folder.
        self.runtime = tempfile.mkdtemp(prefix="quorvane-weston-")
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            f.write(CONFIG)
        self.socket = os.path.join(self.runtime, "wayland-test")
        self.log = os.path.join(self.runtime, "weston.log")
        width, height = self.size
        command = ["weston", f"--socket={os.path.basename(self.socket)}", f"--config={config}",
                   f"--log={self.log}", "--debug", f"--width={width}", f"--height={height}"]
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
        env["XDG_RUNTIME_DIR"] = self.runtime
        self.activation_log = os.path.join(self.runtime, "activations.jsonl")
        if self.with_activations:
            if not os.path.isabs(ACTIVATION_MODULE):
                raise RuntimeError("QUORVANE_WESTON_ACTIVATION names no module: the build's "
                                   "weston-activation.so, which CTest passes")
            command.append(f"--modules={ACTIVATION_MODULE}")
            env["QUORVANE_ACTIVATION_LOG"] = self.activation_log
        if self.nested_in is None:
            command.append("--backend=headless-backend.so")
        else:
            command += ["--backend=x11-backend.so", "--use-pixman"]
            env["DISPLAY"] = self.nested_in.name
        with open(os.path.join(self.runtime, "weston.stderr"), "w") as errors:
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                            stdout=errors, stderr=errors)
        try:
            wait_until(lambda: self.process.poll() is not None or self._scene() is not None,
                       "Weston's start", describe=self.health)
            if self.process.poll() is not None:
                raise RuntimeError(f"Weston did not start: {self.health()}")
            if self.nested_in is not None:
                self.x_window = wait_until(self._find_x_window, "Weston's window on the X server")
                # No window manager: the X keyboard goes where the test puts it.
                self.nested_in.run("xdotool", "windowfocus", "--sync", str(self.x_window))
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def env(self):
        """The environment that makes a GTK program a client of this Weston."""
        return {"WAYLAND_DISPLAY": self.socket, "DISPLAY": None, "GDK_BACKEND": "wayland"}

    def client_env(self):
        """The whole environment for a Wayland tool of the test's own."""
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["WAYLAND_DISPLAY"] = self.socket
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def _scene(self):
        """Weston's scene graph as text, or None while it does not answer."""
        if not os.path.exists(self.socket):
            return None
        try:
            result = subprocess.run(["weston-debug", "scene-graph"], env=self.client_env(),
                                    capture_output=True, text=True, timeout=20)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 and "Output" in result.stdout else None

    def activations(self):
        """What clients asked of xdg-activation so far, in order: each
        {"request": "token" or "activate", "pid": …, "token": …}."""
        try:
            with open(self.activation_log) as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def toplevels(self):
        """Every mapped toplevel window, top of the stack first."""
        return [Toplevel(int(pid), title or "", app_id or "",
                         (int(x1), int(y1), int(x2) - int(x1), int(y2) - int(y1)))
                for pid, title, app_id, x1, y1, x2, y2 in VIEW.findall(self._scene() or "")]

    def toplevels_of(self, pid, count=1, timeout=30):
        """The toplevels of process `pid`, top first, once it has `count`."""
        def shown():
            mine = [t for t in self.toplevels() if t.pid == pid]
            return mine if len(mine) >= count else None
        return wait_until(shown, f"{count} window(s) of process {pid}", timeout,
                          describe=lambda: f"Weston shows {self.toplevels()}")

    def gone(self, toplevel, timeout=30):
        """Waits until `toplevel` (its process and title) is no longer shown."""
        wait_until(lambda: (toplevel.pid, toplevel.title) not in
                   [(t.pid, t.title) for t in self.toplevels()],
                   f"the window {toplevel.title!r} to go", timeout,
                   describe=lambda: f"Weston shows {self.toplevels()}")

    def health(self):
        """Whether Weston still runs, and the end of its log, for failure reports."""
        state = "running" if self.process.poll() is None else f"ended with {self.process.returncode}"
        try:
            with open(self.log) as f:
                tail = f.read()[-1500:]
        except OSError:
            tail = ""
        return f"Weston {state}; its log ends {tail!r}"

    # Input, for a Weston nested in an Xvfb only.

    def _find_x_window(self):
        tree = self.nested_in.run("xwininfo", "-root", "-children")
        found = re.search(r"^\s+(0x[0-9a-f]+) \"Weston Compositor", tree, re.M)
        return int(found.group(1), 16) if found else None

    def _x(self, *args):
        if self.nested_in is None:
            raise RuntimeError("a headless Weston has no seat: nest it in an Xvfb to give it input")
        self.nested_in.run(*args)

    def click(self, toplevel):
        """Clicks in the middle of a window, which gives it the keyboard."""
        x, y = toplevel.centre()
        self._x("xdotool", "mousemove", "--window", str(self.x_window), str(x), str(y),
                "click", "1")

    def key(self, *keys):
        """Presses keys (xdotool's names) on the seat's keyboard."""
        self._x("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self._x("xdotool", "type", "--delay", "20", text)

    # The clipboard (the seat's selection), through wl-clipboard.

    def paste(self):
        """The clipboard's text, or None when it holds none."""
        result = subprocess.run(["wl-paste", "--no-newline"],
                                env=self.client_env(), capture_output=True, text=True,
                                timeout=20)
        return result.stdout if result.returncode == 0 else None

    def copy(self, text):
        """Puts `text` on the clipboard, as another program does; the
        returned process serves it until it is terminated."""
        owner = subprocess.Popen(["wl-copy", "--foreground", text],
                                 env=self.client_env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: self.paste() == text, "the clipboard to hold the copied text")
        except BaseException:
            owner.kill()
            owner.wait()
            raise
        return owner
