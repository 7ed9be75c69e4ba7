"""The window stays responsive while a command runs: the program's commands
run one at a time, in the order they came, off the thread that paints the
window and answers the bridge. A read of a named pipe stands for a long
command; it lasts exactly until the test writes to the pipe."""

import errno
import json
import os
import tempfile
import time
import unittest

from qv import HARNESS, PATIENCE, Display, Program, RemoteServer, patience

PIPE_TEXT = "from the pipe\n"


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def open_writer(path, timeout=PATIENCE):
    """The pipe's write end, once the program has opened it for reading."""
    deadline = time.monotonic() + patience(timeout)
    while True:
        try:
            return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
        time.sleep(0.05)


def release(path):
    """Ends a read of the pipe that is still waiting (end of file), so that a
    failed test leaves no program blocked behind it."""
    try:
        os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
    except OSError:
        pass  # nobody reads it


def blocked_then(fifo, base_report, behind):
    """A harness step: a read of `fifo`, then the invocations `behind` (name,
    args), all left pending; the page then proves the window answers (a
    facility operation), reports what had settled, and waits for them all."""
    return f"""
const order = [];
const track = (label, promise) => promise.then(
  (value) => {{ order.push(label); return {{ok: value}}; }},
  (error) => {{ order.push(label); return {{err: String(error)}}; }});
const pending = [track("read", Q.invoke("read_text_file", {{path: {json.dumps(fifo)}}}))];
for (const [name, args] of {json.dumps(behind)}) pending.push(track(name, Q.invoke(name, args)));
const joined = await Q.path.join("/srv", "notes", "a.md");
const dirname = await Q.invoke("plugin:path|dirname", {{path: "/srv/notes/a.md"}});
await fetch({json.dumps(base_report)}, {{method: "POST",
  body: JSON.stringify({{joined, dirname, settled: order.slice()}})}});
const outcomes = await Promise.all(pending);
return {{order, outcomes}};
"""


class ResponsiveTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.fifo = os.path.join(self.folder, "slow.txt")
        os.mkfifo(self.fifo)
        self.addCleanup(release, self.fifo)

    def run_blocked(self, behind):
        """Runs blocked_then; returns what the page reported while the read
        waited, and the final outcome."""
        with RemoteServer() as server:
            server.plan = [{"id": "s", "js": blocked_then(self.fifo, server.url + "report", behind)}]
            with Program(HARNESS, display, server.url) as app:
                try:
                    during = server.next_post("/report")
                except TimeoutError:
                    raise AssertionError("the window did not answer while a command ran: "
                                         + app.describe()) from None
                writer = open_writer(self.fifo)
                os.write(writer, PIPE_TEXT.encode())
                os.close(writer)
                results = server.wait_done(60)
                self.assertEqual(app.close(), 0)
        outcome = results["s"]
        self.assertIn("ok", outcome, outcome)
        return during, outcome["ok"]

    def test_facility_operations_answer_while_a_command_waits_and_commands_keep_their_order(self):
        listed = os.path.join(self.folder, "listed")
        os.mkdir(listed)
        for name in ("b.md", "a.md", "c.txt"):
            open(os.path.join(listed, name), "w").close()
        written = os.path.join(self.folder, "written.txt")
        missing = os.path.join(self.folder, "missing.txt")
        behind = [
            ["dir_exists", {"path": listed}],
            ["write_text_file", {"path": written, "content": "écrit"}],
            ["read_text_file", {"path": written}],
            ["list_dir", {"path": listed, "ext": "md"}],
            ["read_text_file", {"path": missing}],
            ["no_such_command", {}],
            ["get_server_url", {}],
        ]
        during, final = self.run_blocked(behind)

        self.assertEqual(during["joined"], "/srv/notes/a.md")
        self.assertEqual(during["dirname"], "/srv/notes")
        self.assertEqual(during["settled"], [], "a command answered before the one ahead of it")

        self.assertEqual(final["order"], ["read"] + [name for name, _ in behind])
        outcomes = final["outcomes"]
        self.assertEqual(outcomes[0], {"ok": PIPE_TEXT})
        self.assertEqual(outcomes[1], {"ok": True})
        self.assertEqual(outcomes[2], {"ok": None})
        # The read after the write sees what it wrote: the queue ran them in order.
        self.assertEqual(outcomes[3], {"ok": "écrit"})
        self.assertEqual(outcomes[4], {"ok": ["a.md", "b.md"]})
        self.assertEqual(outcomes[5],
                         {"err": f"Lecture impossible de {missing} : "
                                 "No such file or directory (os error 2)"})
        self.assertEqual(outcomes[6], {"err": "Command no_such_command not found"})
        self.assertTrue(outcomes[7]["ok"].startswith("http://127.0.0.1:"), outcomes[7])

    def test_closing_the_window_while_a_command_waits_ends_the_program(self):
        with RemoteServer() as server:
            server.plan = [
                {"id": "read", "cmd": "read_text_file", "args": {"path": self.fifo},
                 "wait": False},
                {"id": "join", "js": "return await Q.path.join('/a', 'b');"},
            ]
            with Program(HARNESS, display, server.url) as app:
                # The plan is done once the join answered, the read still waiting.
                server.wait_done(60)
                self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
