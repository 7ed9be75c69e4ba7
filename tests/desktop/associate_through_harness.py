"""Invokes associate_files twice from the harness page of the real program,
under the HOME given as the only argument, and prints each reply on a line.
Exits with status 1 if a reply is an error."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qv import HARNESS, Display, Program, RemoteServer  # noqa: E402

home = sys.argv[1]
steps = [{"id": "first", "cmd": "associate_files"}, {"id": "second", "cmd": "associate_files"}]
with Display() as display, RemoteServer() as server:
    server.plan = steps
    # The command uses HOME alone; the desktop tools run later without these.
    unset = {"XDG_DATA_HOME": None, "XDG_CONFIG_HOME": None}
    with Program(HARNESS, display, server.url, home=home, env=unset):
        results = server.wait_done(90)

failed = False
for step in steps:
    outcome = results.get(step["id"], {})
    if "ok" in outcome:
        sys.stdout.buffer.write((str(outcome["ok"]) + "\n").encode())
    else:
        print(f"{step['id']}: {outcome}", file=sys.stderr)
        failed = True
sys.exit(1 if failed else 0)
