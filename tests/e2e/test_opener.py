"""The link opener for real: a private XDG data and config folder makes a
small recording program the desktop's default handler, so every address the
program hands to the desktop lands in a file the test reads."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from qv import HARNESS, PATIENCE, PRODUCT, Display, PrivateBus, Program, RemoteServer, patience

RECORDER = """import sys
with open(sys.argv[1], "a") as record:
    record.write(sys.argv[2] + "\\n")
"""

HANDLED = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
           "x-scheme-handler/tel", "text/plain", "inode/directory"]


def setUpModule():
    global display, bus
    display = Display().__enter__()
    bus = PrivateBus().__enter__()


def tearDownModule():
    bus.__exit__(None, None, None)
    display.__exit__(None, None, None)


class OpenerTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-opener-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.record = os.path.join(self.home, "opened.txt")
        recorder = os.path.join(self.home, "record.py")
        with open(recorder, "w") as f:
            f.write(RECORDER)
        applications = os.path.join(self.home, ".local/share/applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "quorvane-test-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={sys.executable} {recorder} {self.record} %u\n"
                    f"MimeType={';'.join(HANDLED)};\n")
        os.makedirs(os.path.join(self.home, ".config"))
        with open(os.path.join(self.home, ".config/mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for kind in HANDLED:
                f.write(f"{kind}=quorvane-test-recorder.desktop\n")
        self.env = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
                    "DBUS_SESSION_BUS_ADDRESS": bus.address}

    def program(self, binary, server, **options):
        app = Program(binary, display, server.url, env=self.env, home=self.home, **options)
        self.addCleanup(app.stop)
        return app.start()

    def opened(self, count, timeout=20):
        """The recorded addresses, once there are `count` of them."""
        deadline = time.monotonic() + timeout
        while True:
            lines = []
            if os.path.exists(self.record):
                with open(self.record) as f:
                    lines = f.read().splitlines()
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.1)

    def results(self, server, ids, timeout=PATIENCE):
        found = {}
        deadline = time.monotonic() + patience(timeout)
        while not set(ids) <= set(found):
            message = server.take_within("/result", max(0.1, deadline - time.monotonic()))
            if "id" in message:
                found[message["id"]] = message
        return found


class OpenUrlTest(OpenerTest):
    def test_addresses_in_scope_reach_the_default_handler_and_others_do_not(self):
        cases = [
            ("https", "https://example.test/a?b=1#c", None),
            ("mailto", "mailto:someone@example.test?subject=Bonjour", None),
            ("http", "http://example.test/", None),
            ("tel", "tel:+33123456789", None),
            ("file", "file:///etc/hostname", "Not allowed to open url file:///etc/hostname"),
            ("upper_case_scheme", "HTTPS://example.test/", "Not allowed to open url HTTPS://example.test/"),
            ("script", "javascript:alert(1)", "Not allowed to open url javascript:alert(1)"),
            ("no_colon", "https//example.test", "Not allowed to open url https//example.test"),
        ]
        with RemoteServer() as server:
            server.plan = [{"id": name, "cmd": "plugin:opener|open_url", "args": {"url": url}}
                           for name, url, _ in cases]
            server.plan += [
                {"id": "script_api", "js": "return Q.opener.openUrl('https://example.test/api');"},
                {"id": "missing", "cmd": "plugin:opener|open_url", "args": {"address": "x"}},
                {"id": "open_path", "js": "return Q.opener.openPath('/etc/hostname');"},
            ]
            self.program(HARNESS, server)
            results = self.results(server, [c[0] for c in cases] + ["script_api", "missing",
                                                                    "open_path"])
        for name, url, refusal in cases:
            with self.subTest(name):
                if refusal is None:
                    self.assertEqual(results[name].get("ok", "not null"), None, results[name])
                else:
                    self.assertEqual(results[name].get("err"), refusal)
        self.assertEqual(results["script_api"].get("ok", "not null"), None)
        self.assertEqual(results["missing"].get("err"),
                         "invalid args `url` for command `plugin:opener|open_url`: "
                         "command plugin:opener|open_url missing required key url")
        self.assertEqual(results["open_path"].get("err"),
                         "Command plugin:opener|open_path not allowed by ACL")
        expected = sorted([url for _, url, refusal in cases if refusal is None]
                          + ["https://example.test/api"])
        self.assertEqual(sorted(self.opened(len(expected))), expected)
        time.sleep(1)
        self.assertEqual(len(self.opened(0)), len(expected), "nothing else was launched")


class RevealTest(OpenerTest):
    def test_reveal_asks_the_file_manager_then_opens_the_folder(self):
        folder = os.path.join(self.home, "Mes documents")
        os.makedirs(folder)
        item = os.path.join(folder, "compte rendu.md")
        open(item, "w").close()
        monitor = subprocess.Popen(
            ["dbus-monitor", "--address", bus.address,
             "type='method_call',interface='org.freedesktop.FileManager1'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.wait, 10)
        self.addCleanup(monitor.terminate)
        time.sleep(0.5)
        with RemoteServer() as server:
            server.plan = [
                {"id": "reveal", "js": "return Q.opener.revealItemInDir(%r);" % item},
                {"id": "relative", "cmd": "plugin:opener|reveal_item_in_dir",
                 "args": {"path": "compte rendu.md"}},
                {"id": "missing", "cmd": "plugin:opener|reveal_item_in_dir",
                 "args": {"path": os.path.join(folder, "absent.md")}},
            ]
            self.program(HARNESS, server, cwd=folder)
            results = self.results(server, ["reveal", "relative", "missing"])
        self.assertEqual(results["reveal"].get("ok", "not null"), None, results["reveal"])
        self.assertEqual(results["relative"].get("ok", "not null"), None, results["relative"])
        self.assertEqual(results["missing"].get("err"),
                         f"Failed to reveal {folder}/absent.md: "
                         "No such file or directory (os error 2)")
        # No file manager on this bus: the folder itself is opened instead
        # (the desktop hands a local folder to its handler as a path).
        folder_uri = "file://" + folder.replace(" ", "%20")
        self.assertEqual(self.opened(2), [folder, folder])
        monitor.terminate()
        calls = monitor.communicate(timeout=10)[0]
        self.assertEqual(calls.count("member=ShowItems"), 2, calls)
        self.assertIn(f'string "{folder_uri}/compte%20rendu.md"', calls)


class ClickRuleTest(OpenerTest):
    LINKS = """
      const links = [
        ['prevented', '<a href="https://example.test/prevented" target="_blank">prevented</a>'],
        ['ftp', '<a href="ftp://example.test/file.txt" target="_blank">ftp</a>'],
        ['blank', '<a href="https://example.test/blank" target="_blank"><b>inner</b></a>'],
        ['ctrl', '<a href="mailto:ctrl@example.test">ctrl</a>'],
        ['shift', '<a href="tel:+33100000000">shift</a>'],
        ['relative', '<a href="page?x=1" target="_blank">relative</a>'],
      ];
      const base = document.createElement('base');
      base.href = 'https://example.test/base/';
      document.head.appendChild(base);
      document.body.innerHTML = '';
      links.forEach(([name, html], i) => {
        const box = document.createElement('div');
        box.innerHTML = html;
        const link = box.firstChild;
        link.id = name;
        link.style.cssText = 'position:fixed;left:0;right:0;height:100px;display:block;' +
                             'top:' + (i * 100) + 'px';
        document.body.appendChild(link);
      });
      document.getElementById('prevented').addEventListener('click', (e) => e.preventDefault());
      window.seenClicks = [];
      window.firstClick = new Promise((resolve) =>
          document.addEventListener('click', resolve, {once: true, capture: true}));
      document.addEventListener('click', (e) => {
        const link = e.target.closest('a');
        window.seenClicks.push([link && link.id, e.ctrlKey, e.shiftKey]);
      }, true);
      return location.href;
    """

    def click(self, window, row, modifier=None):
        y = str(row * 100 + 50)
        display.run("xdotool", "mousemove", "--window", str(window), "640", y)
        if modifier:
            display.run("xdotool", "keydown", modifier)
        display.run("xdotool", "click", "1")
        if modifier:
            display.run("xdotool", "keyup", modifier)
        time.sleep(0.3)

    def until_the_page_takes_clicks(self, server, window):
        """Clicks an empty part of the page until the page has seen one, so
        that no click below is sent before the view takes input."""
        for _ in range(40):
            self.click(window, 6)
            try:
                return self.results(server, ["ready"], timeout=0.5)
            except TimeoutError:
                pass
        self.fail("the page never saw a click")

    def test_links_for_a_new_window_open_outside_from_the_local_page(self):
        marker = os.path.join(self.home, "clicked")
        with RemoteServer() as server:
            server.plan = [
                {"id": "links", "js": self.LINKS},
                {"id": "ready", "js": """await window.firstClick;
                    await new Promise((r) => setTimeout(r, 0));
                    window.seenClicks = [];"""},
                {"id": "after", "js": f"""
                    while (!(await Q.invoke('dir_exists', {{path: {marker!r}}})))
                      await new Promise((r) => setTimeout(r, 100));
                    return [location.href, window.seenClicks];"""},
            ]
            app = self.program(HARNESS, server)
            results = self.results(server, ["links"])
            window = app.main_window()
            self.until_the_page_takes_clicks(server, window)
            self.click(window, 0)  # a page handler cancelled it
            self.click(window, 1)  # not a web, mail or telephone address
            self.click(window, 2)  # target _blank, on an element inside the link
            self.click(window, 3, "ctrl")
            self.click(window, 4, "shift")
            self.click(window, 5)  # relative address, made absolute against the page's base
            os.mkdir(marker)
            after = self.results(server, ["after"])["after"]
        expected = ["https://example.test/blank", "mailto:ctrl@example.test", "tel:+33100000000",
                    "https://example.test/base/page?x=1"]
        opened = self.opened(len(expected))
        time.sleep(1)
        self.assertEqual(after.get("ok"), [results["links"]["ok"], [
            ["prevented", False, False], ["ftp", False, False], ["blank", False, False],
            ["ctrl", True, False], ["shift", False, True], ["relative", False, False]]],
            "every click reached the page, and the view stayed where it was")
        self.assertEqual(sorted(opened), sorted(expected))
        self.assertEqual(len(self.opened(0)), len(expected), "the other clicks opened nothing")

    REMOTE_PAGE = """<!DOCTYPE html><html><body>
    <a id="link" href="https://example.test/remote" target="_blank"
       style="position:fixed;inset:0;display:block">remote link</a>
    <script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    window.addEventListener('click', (e) => {
      report({step: 'clicked', defaultPrevented: e.defaultPrevented});
      setTimeout(() => report({step: 'later', href: location.href, history: history.length}),
                 1500);
    }, {once: true});
    window.__QUORVANE__.opener.openUrl('https://example.test/direct').then(
        (v) => report({step: 'direct', ok: v}), (e) => report({step: 'direct', err: e}));
    </script></body></html>"""

    def test_a_remote_page_opens_nothing_and_stays(self):
        with RemoteServer() as server:
            server.pages["/"] = self.REMOTE_PAGE
            app = self.program(PRODUCT, server)
            direct = server.next_post("/report")
            window = app.main_window()
            # The link covers the page: the first click the view takes is on
            # it (until then, clicks are sent again).
            for _ in range(40):
                self.click(window, 3)
                try:
                    clicked = server.next_post("/report", timeout=0.5)
                    break
                except TimeoutError:
                    pass
            else:
                self.fail("the page never saw a click")
            later = server.next_post("/report")
        self.assertEqual(direct, {"step": "direct",
                                  "err": "Command plugin:opener|open_url not allowed by ACL"})
        self.assertEqual(clicked, {"step": "clicked", "defaultPrevented": True})
        self.assertEqual(later, {"step": "later", "href": server.url, "history": 1})
        self.assertEqual(self.opened(0), [])


if __name__ == "__main__":
    unittest.main()
