"""window.print() from the remote application, with GTK's real print dialog
under Xvfb: the dialog belongs to the program's window, there is one at a
time, it never keeps the program alive, and printing still prints.

How a page is driven: the product starts straight on the loopback server's
page, which fetches /command and waits for the test's next word there. On
"print" it calls window.print() and, once that call has returned, posts the
number of calls so far to /report. The call returns while the dialog stays
open (the dialog runs in the program's own main loop), so by the time the
report arrives the program has already shown the dialog or dropped the
request.

GTK's printers are pinned to its print-to-file backend in the test's own
settings, so no printer of the machine shows up; "Print to File" writes
output.pdf into the program's working folder."""

import os
import queue
import shutil
import signal
import tempfile
import time
import unittest

from qv import PATIENCE, PRODUCT, QUIET_GTK, Display, Program, RemoteServer, patience, wait_until

GTK_SETTINGS = "[Settings]\ngtk-print-backends=file\n"

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>Relevé</title>
<h1>Relevé du mois</h1>
<p>Une page que l'application distante veut imprimer.</p>
<script>
const report = (what) => fetch('/report', {method: 'POST', body: JSON.stringify(what)});
let calls = 0;
async function obey() {
  for (;;) {
    const word = await (await fetch('/command', {cache: 'no-store'})).text();
    if (word === 'print') {
      window.print();
      calls += 1;
      await report({returned: calls});
    }
  }
}
report({loaded: true}).then(obey);
</script>
"""


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class PrintSession:
    """The product on the printing page, in a folder of its own (its home and
    its working folder)."""

    def __init__(self, test):
        self.test = test
        self.folder = tempfile.mkdtemp(prefix="quorvane-print-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        settings = os.path.join(self.folder, ".config", "gtk-3.0", "settings.ini")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write(GTK_SETTINGS)
        self.commands = queue.Queue()
        self.server = RemoteServer().__enter__()
        test.addCleanup(self.server.__exit__, None, None, None)
        self.server.pages["/"] = PAGE
        self.server.pages["/command"] = self._next_command
        self.app = Program(PRODUCT, display, self.server.url, home=self.folder, cwd=self.folder,
                           env=QUIET_GTK).start()
        test.addCleanup(self.app.stop)
        self.expect_report({"loaded": True})
        self.main = self.app.main_window()

    def _next_command(self, handler):
        # The page's fetch waits here for the test's next word; an idle one
        # comes back now and then so that no fetch outlives the network's patience.
        try:
            word = self.commands.get(timeout=15)
        except queue.Empty:
            word = "idle"
        try:
            handler._send(200, word.encode(), "text/plain")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program has ended meanwhile

    def expect_report(self, expected, timeout=PATIENCE):
        try:
            report = self.server.next_post("/report", timeout)
        except TimeoutError as error:
            raise AssertionError(f"{error}; the program: {self.app.describe()}; "
                                 f"windows: {display.window_names()}") from None
        self.test.assertEqual(report, expected)

    def ask_print(self):
        """Has the page call window.print(), without waiting for the call to return."""
        self.commands.put("print")

    def print(self, calls):
        """The page calls window.print(); `calls` is the count once it returned."""
        self.ask_print()
        self.expect_report({"returned": calls})

    def dialogs(self):
        """The program's visible print dialogs, now."""
        out = display.run("xdotool", "search", "--onlyvisible", "--name", "^Print$", check=False)
        return [int(w) for w in out.split() if self.owns(w)]

    def owns(self, window):
        pid = display.run("xdotool", "getwindowpid", str(window), check=False).strip()
        return pid == str(self.app.pid)

    def dialog(self, timeout=PATIENCE):
        """The one print dialog, waiting until it is there."""
        deadline = time.monotonic() + patience(timeout)
        while not (found := self.dialogs()) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.test.assertEqual(len(found), 1, f"print dialogs {found}; windows: "
                              f"{display.window_names()}; the program: {self.app.describe()}")
        return found[0]

    def exit_status(self, timeout=PATIENCE):
        """The program's status once it ended on its own; a failure naming
        what it was doing if it did not within `timeout` seconds (times the
        time scale)."""
        deadline = time.monotonic() + patience(timeout)
        while self.app.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if self.app.process.poll() is None:
            state = self.app.describe()
            self.app.stop()
            self.test.fail(f"still running {timeout} s later: {state}; "
                           f"windows: {display.window_names()}")
        return self.app.wait(5)


def transient_for(window):
    """The window that `window` is transient for, or None."""
    out = display.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
    if "window id #" not in out:
        return None
    return int(out.rsplit("#", 1)[1].strip(), 16)


def wait_gone(window, timeout=PATIENCE):
    wait_until(lambda: "IsViewable" not in display.run("xwininfo", "-id", str(window), check=False),
               f"print dialog {window} to close", timeout)


def wait_for_pdf(path, timeout=60):
    """The bytes of a PDF file once its writer has finished it."""
    def finished():
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            if data.rstrip().endswith(b"%%EOF"):
                return data
        return None
    return wait_until(finished, f"a finished {path}", timeout)


def cancel_with_escape(session, dialog):
    display.key(dialog, "Escape")


def close_with_close_control(session, dialog):
    display.close_window(dialog)


def cancel_with_the_button(session, dialog):
    # The button's mnemonic (_Cancel), as a keyboard user presses it.
    display.key(dialog, "alt+c")


class PrintDialogTest(unittest.TestCase):
    def test_the_dialog_is_transient_for_the_main_window(self):
        s = PrintSession(self)
        s.ask_print()
        dialog = s.dialog()
        self.assertNotEqual(dialog, s.main)
        self.assertEqual(transient_for(dialog), s.main)

    def test_a_second_print_while_one_is_open_does_nothing(self):
        s = PrintSession(self)
        s.print(calls=1)
        first = s.dialog()
        s.print(calls=2)
        self.assertEqual(s.dialogs(), [first])
        # A dialog shown for the second call would have been mapped before the
        # first one goes, so once the first is gone none may be left.
        display.key(first, "Escape")
        wait_gone(first)
        self.assertEqual(s.dialogs(), [])

    def test_a_closed_dialog_lets_the_page_print_again(self):
        for name, close in [("Escape", cancel_with_escape),
                            ("the close control", close_with_close_control),
                            ("the Cancel button", cancel_with_the_button)]:
            with self.subTest(name):
                s = PrintSession(self)
                for calls in (1, 2, 3):
                    s.print(calls)
                    dialog = s.dialog()
                    self.assertEqual(transient_for(dialog), s.main)
                    close(s, dialog)
                    wait_gone(dialog)
                self.assertEqual(s.dialogs(), [])

    def test_printing_to_a_file_prints_the_page(self):
        s = PrintSession(self)
        s.print(calls=1)
        dialog = s.dialog()
        # Down chooses "Print to File", the only printer; Enter prints on it.
        display.key(dialog, "Down", "Return")
        pdf = wait_for_pdf(os.path.join(s.folder, "output.pdf"))
        self.assertTrue(pdf.startswith(b"%PDF-"), pdf[:16])
        wait_gone(dialog)
        # Printing, too, leaves the page free to print again.
        s.print(calls=2)
        self.assertEqual(transient_for(s.dialog()), s.main)


class EndingWithTheDialogOpenTest(unittest.TestCase):
    def test_the_program_ends_with_status_0(self):
        endings = [("the window is closed", lambda s: display.close_window(s.main)),
                   ("SIGTERM", lambda s: s.app.process.send_signal(signal.SIGTERM))]
        for ending, end in endings:
            for prints in (1, 2):
                with self.subTest(ending=ending, prints=prints):
                    s = PrintSession(self)
                    s.ask_print()
                    s.dialog()
                    if prints == 2:
                        s.expect_report({"returned": 1})
                        s.print(calls=2)
                    end(s)
                    self.assertEqual(s.exit_status(), 0, s.app.stderr)


if __name__ == "__main__":
    unittest.main()
