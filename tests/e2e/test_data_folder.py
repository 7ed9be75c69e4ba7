"""The data folder under faults a user's machine meets: two launches at once
on one folder, damaged stores, a folder that is not a folder. The real
program under Xvfb; what a page stores is read back by a later start."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from qv import HARNESS, PRODUCT, Display, Program, RemoteServer

DATA_FOLDER = ".local/share/com.quorvane.organizer"
WAITING_TITLE = "^Quorvane Organizer is open in another window$"

# Reports what earlier runs stored (cookies, localStorage, IndexedDB), then,
# with ?who=x, stores x-0 … x-(count-1) in each, a little at a time as a page
# in use does, and reports that it has.
STORING_PAGE = """<!DOCTYPE html><html><body><script>
const who = new URLSearchParams(location.search).get('who');
const count = 12;
function post(path, body) { return fetch(path, {method: 'POST', body: JSON.stringify(body)}); }
function request(r) { return new Promise((ok, bad) => { r.onsuccess = () => ok(r.result);
                                                        r.onerror = () => bad(r.error); }); }
(async () => {
  const open = indexedDB.open('notes', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('s');
  const db = await request(open);
  const keys = await request(db.transaction('s').objectStore('s').getAllKeys());
  const local = [];
  for (let i = 0; i < localStorage.length; i++) local.push(localStorage.key(i));
  await post('/seen', {who, local: local.sort(), indexed: keys.map(String).sort(),
                       cookies: document.cookie.split('; ').filter(Boolean).sort(),
                       height: innerHeight});
  if (!who) return;
  for (let i = 0; i < count; i++) {
    localStorage.setItem(who + '-' + i, 'x');
    const t = db.transaction('s', 'readwrite');
    t.objectStore('s').put('x', who + '-' + i);
    await new Promise(ok => { t.oncomplete = ok; });
    document.cookie = who + '-' + i + '=x; max-age=86400; path=/';
    await new Promise(ok => setTimeout(ok, 100));
  }
  await post('/stored', {who});
})();
</script></body></html>"""


def stored(who, count=12):
    return [f"{who}-{i}" for i in range(count)]


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class StoringTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-data-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.server.pages["/"] = STORING_PAGE

    def start(self, who=None, binary=PRODUCT, args=()):
        url = self.server.url + (f"?who={who}" if who else "")
        app = Program(binary, display, url, home=self.home, args=args).start()
        self.addCleanup(app.stop)
        return app

    def seen(self, who=None):
        report = self.server.next_post("/seen")
        self.assertEqual(report["who"], who, report)
        return report

    def folder(self, *parts):
        return os.path.join(self.home, DATA_FOLDER, *parts)

    def assert_sees(self, report, names):
        for store in ("local", "indexed"):
            missing = sorted(set(names) - set(report[store]))
            self.assertEqual(missing, [], f"{store} lost {missing}")
        cookies = {cookie.split("=")[0] for cookie in report["cookies"]}
        self.assertEqual(sorted(set(names) - cookies), [], "cookies lost")


class TwoLaunchesTest(StoringTest):
    """A second launch while the first runs waits for it, in a window that
    says why, rather than running a second engine on the same folder; then
    it opens its own window. Nothing either stored is lost."""

    def test_what_both_store_is_kept(self):
        first = self.start("a")
        self.seen("a")
        second = self.start("b")
        waiting = display.find_windows(WAITING_TITLE)
        self.assertEqual(display.run("xdotool", "getwindowpid", str(waiting[0])).strip(),
                         str(second.pid))
        self.assertEqual(self.server.next_post("/stored")["who"], "a")
        self.assertTrue(self.server._queue("/seen").empty(), "the second engine ran alongside")
        self.assertEqual(first.close(), 0)

        report = self.seen("b")
        self.assert_sees(report, stored("a"))
        second.main_window()
        self.assertEqual(display.run("xdotool", "search", "--onlyvisible", "--name", WAITING_TITLE,
                                     check=False).split(), [], "the waiting window stayed")
        self.assertEqual(self.server.next_post("/stored")["who"], "b")
        self.assertEqual(second.close(), 0)
        self.assertEqual(second.stderr.count("in use by another window"), 1, second.stderr)

        self.start()
        self.assert_sees(self.seen(), stored("a") + stored("b"))

    def test_closing_the_waiting_window_ends_that_launch_alone(self):
        first = self.start("a")
        self.seen("a")
        second = self.start("b")
        waiting = display.find_windows(WAITING_TITLE)
        display.close_window(waiting[0])
        self.assertEqual(second.wait(), 0, second.stderr)
        self.assertIsNone(first.process.poll())
        self.assertEqual(first.close(), 0)

    def test_each_launch_hands_its_own_file_to_open_from_arg(self):
        with tempfile.TemporaryDirectory() as files:
            for name in ("a.md", "b.md"):
                with open(os.path.join(files, name), "w") as f:
                    f.write(f"# {name}\n")
            self.server.plan = [{"id": "arg", "cmd": "open_from_arg"},
                                {"id": "again", "cmd": "open_from_arg"}]
            first = Program(HARNESS, display, self.server.url, home=self.home, args=["a.md"],
                            cwd=files).start()
            self.addCleanup(first.stop)
            one = self.server.wait_done()
            second = Program(HARNESS, display, self.server.url, home=self.home, args=["b.md"],
                             cwd=files).start()
            self.addCleanup(second.stop)
            display.find_windows(WAITING_TITLE)
            self.assertEqual(first.close(), 0)
            two = self.server.wait_done()
            self.assertEqual(second.close(), 0)
        self.assertEqual(one["arg"]["ok"], {"content": "# a.md\n", "path": "a.md"})
        self.assertEqual(two["arg"]["ok"], {"content": "# b.md\n", "path": "b.md"})
        self.assertIsNone(one["again"]["ok"])
        self.assertIsNone(two["again"]["ok"])


def cut_short(path):
    with open(path, "r+b") as f:
        f.truncate(1000)


def replace_by_folder(path):
    os.unlink(path)
    os.mkdir(path)
    with open(os.path.join(path, "inside"), "w") as f:
        f.write("kept")


def replace_by_file(path):
    shutil.rmtree(path)
    with open(path, "w") as f:
        f.write("kept")


class DamagedStoreTest(StoringTest):
    """A damaged store is set aside under a name that says so, a fresh one is
    made, and what the next session stores lasts: the start after shows it."""

    DAMAGES = [
        ("cookie database cut to 1000 bytes", "cookies.sqlite", cut_short),
        ("cookie database replaced by a folder", "cookies.sqlite", replace_by_folder),
        ("local storage folder replaced by a file", "localstorage", replace_by_file),
    ]

    def test_damaged_stores_heal(self):
        for name, store, damage in self.DAMAGES:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.home, DATA_FOLDER), True)
                app = self.start("a")
                self.seen("a")
                self.server.next_post("/stored")
                self.assertEqual(app.close(), 0)

                path = self.folder(store)
                damage(path)
                app = self.start("b")
                self.seen("b")
                self.server.next_post("/stored")
                self.assertEqual(app.close(), 0)
                kept = glob.glob(path + ".damaged-*")
                self.assertEqual(len(kept), 1, os.listdir(self.folder()))
                lines = [line for line in app.stderr.splitlines() if path + " is damaged" in line]
                self.assertEqual(len(lines), 1, app.stderr)
                self.assertIn("kept as " + kept[0], lines[0])

                self.start()
                self.assert_sees(self.seen(), stored("b"))
                if damage is not cut_short:
                    with open(os.path.join(kept[0], "inside") if os.path.isdir(kept[0])
                              else kept[0]) as f:
                        self.assertEqual(f.read(), "kept")


class UnusableDataFolderTest(unittest.TestCase):
    """A data folder that is a dangling link, or whose name a file has taken:
    start-up stops with the reason, never a session that forgets."""

    def test_a_clear_failure(self):
        cases = [
            ("a dangling link", lambda p: os.symlink("/nowhere/at/all", p), "is a link to"),
            ("a file with its name", lambda p: open(p, "w").close(),
             "something that is not a folder has its name"),
        ]
        for name, make, reason in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as home:
                folder = os.path.join(home, DATA_FOLDER)
                os.makedirs(os.path.dirname(folder))
                make(folder)
                app = Program(PRODUCT, display, "http://127.0.0.1:9/", home=home).start()
                self.assertEqual(app.wait(), 101, app.stderr)
                self.assertIn(f"Failed to setup app: the data folder {folder} ", app.stderr)
                self.assertIn(reason, app.stderr)


@unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
class FullDiskAtStartTest(StoringTest):
    """A start on a full disk keeps what earlier runs stored (the engine
    deleted local storage it could not open there), the session still has
    it, and the window says once that nothing new can be saved."""

    def fill(self, data):
        with open(os.path.join(data, "filler"), "wb", buffering=0) as f:  # every block
            try:
                while True:
                    f.write(b"\0" * 65536)
            except OSError:
                pass
        index = 0
        while True:  # every inode
            try:
                os.mkdir(os.path.join(data, f"filler{index}"))
                index += 1
            except OSError:
                break

    def test_earlier_data_is_kept_and_the_window_says_so(self):
        data = os.path.join(self.home, ".local/share")
        os.makedirs(data)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,nr_inodes=64,mode=0755",
                                 "tmpfs", data], capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", data])

        app = self.start("a")
        first = self.seen("a")
        self.server.next_post("/stored")
        self.assertEqual(app.close(), 0)
        self.assertNotIn("is full", app.stderr)

        self.fill(data)
        app = self.start("b")
        full = self.seen("b")
        self.assert_sees(full, stored("a"))
        self.assertLess(full["height"], first["height"], "no bar above the page")
        self.server.next_post("/stored")
        self.assertEqual(app.close(), 0)
        self.assertEqual(app.stderr.count("is full"), 1, app.stderr)
        self.assertEqual(glob.glob(os.path.join(self.home, ".runtime", "quorvane-organizer-*")), [],
                         "the session's copy stayed")

        os.unlink(os.path.join(data, "filler"))
        for filler in glob.glob(os.path.join(data, "filler*")):
            os.rmdir(filler)
        self.start()
        after = self.seen()
        self.assert_sees(after, stored("a"))
        self.assertEqual(after["height"], first["height"])


if __name__ == "__main__":
    unittest.main()
