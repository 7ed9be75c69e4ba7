"""Many bridge invocations in a row from the harness page: every one answered
exactly once, with its own reply, in order; the host process's memory flat
after the first thousand; no descriptor left open.

QUORVANE_LOAD_COUNT sets the number of invocations (default 10,000 so that
CI stays within a few minutes on a busy machine; run with 100000 by hand for
the full figure). The figures are printed at the end (run with -v).

Phases, all from one script step of the harness page:
- warm-up: 1,000 small commands, one after the other;
- small commands awaited one by one (20% of the rest);
- small commands in flight 64 at a time (50%): each reply is checked against
  its own request, and replies must come back in the order sent;
- a mix (30%): one in five is a 1 MiB write_text_file or a read of it back,
  in a scratch folder, the rest small commands.
At each phase boundary the page waits on the loopback server, which samples
VmRSS and the descriptor count of the host process while the page is idle.
"""

import json
import os
import tempfile
import threading
import time
import unittest

from qv import HARNESS, Display, Program, RemoteServer

MIB = 1024 * 1024

LOAD_JS = r"""
const C = %s;
const errors = [];
const note = (m) => { if (errors.length < 20) errors.push(m); };
let answered = 0, issued = 0, outOfOrder = 0;
const sync = (name) => fetch(C.base + '/sync?' + name, {cache: 'no-store'}).then((r) => r.text());

// One invocation whose reply is checked against what this very request must get.
function call(name, args, check) {
  const i = issued++;
  let settled = 0;
  const done = (kind, value) => {
    settled++;
    if (settled > 1) note('answered twice: ' + i);
    answered++;
    if (kind === 'ok' && !check(value)) note('wrong reply to ' + i + ' ' + name + ': ' + String(value).slice(0, 80));
    if (kind === 'err') note('error from ' + i + ' ' + name + ': ' + value);
    return i;
  };
  return Q.invoke(name, args).then((v) => done('ok', v), (e) => done('err', e));
}

function small(i) {
  switch (i %% 5) {
    case 0: return call('dir_exists', {path: C.folder}, (v) => v === true);
    case 1: return call('dir_exists', {path: C.missing + '/' + i}, (v) => v === false);
    case 2: return call('get_server_url', {}, (v) => v === C.url);
    case 3: return call('read_text_file', {path: C.small}, (v) => v === C.small_text);
    default: return call('list_dir', {path: C.folder, ext: '.md'},
                         (v) => Array.isArray(v) && v.length === 1 && v[0] === 'small.md');
  }
}

const filler = 'abcdefghijklmnop'.repeat(%d / 16);
const big = (i) => ('#' + i + '\n' + filler).slice(0, filler.length);

for (let i = 0; i < C.warm; i++) await small(i);
await sync('warm');

for (let i = 0; i < C.sequential; i++) await small(i);
await sync('sequential');

let expected = issued;
for (let done = 0; done < C.pipelined; done += C.window) {
  const batch = [];
  for (let k = 0; k < C.window && done + k < C.pipelined; k++) {
    batch.push(small(done + k).then((i) => { if (i !== expected) outOfOrder++; expected = i + 1; }));
  }
  await Promise.all(batch);
}
await sync('pipelined');

let lastWritten = -1;
for (let i = 0; i < C.mix; i++) {
  if (i === Math.floor(C.mix / 4)) await sync('mix-quarter');
  if (i %% 5 !== 4) { await small(i); continue; }
  if (lastWritten < 0 || i %% 10 === 4) {
    await call('write_text_file', {path: C.folder + '/big.txt', content: big(i)}, (v) => v === null);
    lastWritten = i;
  } else {
    const header = '#' + lastWritten + '\n';
    await call('read_text_file', {path: C.folder + '/big.txt'},
               (v) => v.length === filler.length && v.startsWith(header));
  }
}
await sync('end');
return {answered, issued, outOfOrder, errors};
"""


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def vm_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


# The engine's memory-pressure monitor opens /proc and /sys files (meminfo,
# zoneinfo, statm, cgroup limits) once, when it first looks (after a while,
# or when memory grows), and keeps them: not ours to count.
MONITOR_FILES = ("/proc/", "/sys/")


def descriptors(pid):
    """The host's open descriptors and what they point at, the engine's
    memory monitor left out."""
    found = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith(MONITOR_FILES):
            continue
        found[int(fd)] = target
    return found


class LoadTest(unittest.TestCase):
    def test_many_invocations_in_a_row(self):
        total = int(os.environ.get("QUORVANE_LOAD_COUNT", "10000"))
        warm = 1000
        rest = max(0, total - warm)
        counts = {"warm": warm, "sequential": rest * 20 // 100, "pipelined": rest * 50 // 100}
        counts["mix"] = rest - counts["sequential"] - counts["pipelined"]

        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "small.md"), "w") as f:
                f.write("a small file\n")
            samples = {}
            peak = [0]
            app_box = {}

            def sync(handler):
                name = handler.path.split("?", 1)[1]
                pid = app_box["app"].pid
                samples[name] = {"rss_kib": vm_rss_kib(pid), "fds": descriptors(pid),
                                 "at": time.monotonic()}
                return (200, "text/plain", "ok")

            server.pages["/app/sync"] = sync
            url = server.url + "app"
            config = dict(counts, window=64, folder=folder, missing=os.path.join(folder, "missing"),
                          small=os.path.join(folder, "small.md"), small_text="a small file\n",
                          url=url, base=url)
            server.pages["/app/plan.json"] = (200, "application/json", json.dumps({"steps": [
                {"id": "load", "js": LOAD_JS % (json.dumps(config), MIB)}]}))

            stop = threading.Event()

            def watch():
                while not stop.is_set():
                    try:
                        peak[0] = max(peak[0], vm_rss_kib(app_box["app"].pid))
                    except (OSError, KeyError):
                        pass
                    stop.wait(0.25)

            started = time.monotonic()
            with Program(HARNESS, display, url) as app:
                app_box["app"] = app
                watcher = threading.Thread(target=watch, daemon=True)
                watcher.start()
                result = server.next_post("/app/result", 120 + total * 0.02)
                stop.set()
                watcher.join()
                time.sleep(0.5)
                idle_fds = descriptors(app.pid)
                status = app.close()
            elapsed = time.monotonic() - started

        self.assertEqual(status, 0, app.stderr)
        self.assertNotIn("err", result, result)
        outcome = result["ok"]
        self.assertEqual(outcome["errors"], [], outcome)
        self.assertEqual(outcome["issued"], total)
        self.assertEqual(outcome["answered"], total, "every invocation answered exactly once")
        self.assertEqual(outcome["outOfOrder"], 0, "replies came back in the order sent")

        warm_rss = samples["warm"]["rss_kib"]
        end_rss = samples["end"]["rss_kib"]
        quarter_rss = samples["mix-quarter"]["rss_kib"]
        figures = {name: sample["rss_kib"] // 1024 for name, sample in samples.items()}
        marks = sorted(samples.items(), key=lambda item: item[1]["at"])
        phases = {name: round(sample["at"] - previous["at"], 1)
                  for (_, previous), (name, sample) in zip(marks, marks[1:])}
        print(f"\n{total} invocations in {elapsed:.0f} s; VmRSS MiB at "
              f"{json.dumps(figures)}; peak {peak[0] // 1024} MiB; "
              f"descriptors {len(samples['warm']['fds'])} after warm-up, "
              f"{len(samples['end']['fds'])} at the end, {len(idle_fds)} idle; "
              f"seconds per phase {json.dumps(phases)}", flush=True)
        # Generous bounds: allocator caches for the 1 MiB buffers are not a
        # leak, growth in proportion to the count would be.
        self.assertLess(end_rss - warm_rss, 96 * 1024, figures)  # KiB
        self.assertLess(end_rss - quarter_rss, 32 * 1024, figures)
        self.assertLess(samples["pipelined"]["rss_kib"] - warm_rss, 32 * 1024, figures)
        before = samples["warm"]["fds"]
        for name, after in (("end", samples["end"]["fds"]), ("idle", idle_fds)):
            opened = {fd: target for fd, target in after.items() if before.get(fd) != target}
            self.assertEqual(opened, {}, f"descriptors opened and not closed ({name})")


ORDER_JS = r"""
const path = %s;
let lastLost = 0, repliesOut = 0;
for (let b = 0; b < 50; b++) {
  const batch = [];
  let expected = 0;
  for (let k = 0; k < 32; k++) {
    batch.push(Q.invoke('write_text_file', {path, content: String(k)}).then(() => {
      if (k !== expected) repliesOut++;
      expected = k + 1;
    }));
  }
  await Promise.all(batch);
  if (await Q.invoke('read_text_file', {path}) !== '31') lastLost++;
}
const big = 'x'.repeat(12 * 1024 * 1024);
let staleReads = 0;
for (let i = 0; i < 5; i++) {
  await Q.invoke('write_text_file', {path, content: 'old'});
  const written = Q.invoke('write_text_file', {path, content: big});
  const read = Q.invoke('read_text_file', {path});
  await written;
  if ((await read).length !== big.length) staleReads++;
}
return {lastLost, repliesOut, staleReads};
"""


class OrderTest(unittest.TestCase):
    """Invocations sent without waiting are handled in the order sent: of 32
    writes to one file, the last one sent is what the file holds, and a read
    sent right after a 12 MiB write (whose body takes several pieces to read)
    sees that write. (Bodies read with one asynchronous splice each were once
    dispatched in the order their reads finished.)"""

    def test_requests_in_flight_are_handled_in_the_order_sent(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            server.plan = [{"id": "order", "js": ORDER_JS % json.dumps(os.path.join(folder, "f"))}]
            with Program(HARNESS, display, server.url) as app:
                results = server.wait_done(180)
                status = app.close()
        self.assertEqual(status, 0)
        self.assertEqual(results["order"].get("ok"),
                         {"lastLost": 0, "repliesOut": 0, "staleReads": 0}, results["order"])

if __name__ == "__main__":
    unittest.main()
