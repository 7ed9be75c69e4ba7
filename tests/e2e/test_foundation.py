"""The window, the start page, the server address, the bridge and its
permission test, persistence and exit status: the real program under Xvfb."""

import json
import os
import re
import tempfile
import time
import unittest

from qv import PRODUCT, Display, Program, RemoteServer, run_plan, wait_until

REPORTING_PAGE = """<!DOCTYPE html><html><head><title>Remote title</title></head><body>
<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
document.title = 'Set by the page';
report({page: location.pathname, history: history.length, href: location.href,
        hasGlobal: typeof window.__QUORVANE__ === 'object'});
</script></body></html>"""


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def xprop(window, *atoms):
    return display.run("xprop", "-id", str(window), *atoms)


class WindowTest(unittest.TestCase):
    def test_window_as_the_x_server_sees_it(self):
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url) as app:
                first = server.next_post("/report")
                window = app.main_window()
                info = display.run("xwininfo", "-id", str(window))
                self.assertIn("Width: 1280", info)
                self.assertIn("Height: 800", info)
                hints = xprop(window, "WM_NORMAL_HINTS")
                self.assertIn("minimum size: 800 by 600", hints)
                self.assertNotIn("maximum size", hints)
                icon = xprop(window, "_NET_WM_ICON")
                self.assertRegex(icon, r"Icon \(32 x 32\)")
                # The page changed document.title; the window keeps its own.
                time.sleep(0.5)
                names = xprop(window, "_NET_WM_NAME", "WM_NAME")
                self.assertEqual(names.count('"Quorvane Organizer"'), 2, names)
                self.assertEqual(first["history"], 1, "the start page must not stay in history")
                self.assertTrue(first["hasGlobal"])
                self.assertEqual(first["href"], server.url)
                self.assertEqual(app.close(), 0)

    def test_the_user_cannot_shrink_below_the_minimum(self):
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url) as app:
                server.next_post("/report")
                window = app.main_window()
                display.run("xdotool", "windowsize", "--sync", str(window), "400", "300", check=False)

                def size():
                    info = display.run("xwininfo", "-id", str(window))
                    return (int(re.search(r"Width: (\d+)", info).group(1)),
                            int(re.search(r"Height: (\d+)", info).group(1)))

                # The window takes its minimum back once GTK has seen the
                # resize; wait for that rather than for a fixed time.
                wait_until(lambda: size()[0] >= 800 and size()[1] >= 600,
                           "the window back at its 800x600 minimum",
                           describe=lambda: "at %dx%d" % size())
                self.assertEqual(app.close(), 0)


class ServerAddressTest(unittest.TestCase):
    def write_config(self, home, content):
        folder = os.path.join(home, ".config", "quorvane-organizer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.json"), "w") as f:
            f.write(content)

    def test_variable_wins_over_config_file_and_config_file_over_default(self):
        with RemoteServer() as server:
            server.pages["/env"] = REPORTING_PAGE
            server.pages["/config"] = REPORTING_PAGE
            home = tempfile.mkdtemp()
            self.write_config(home, json.dumps({"server_url": server.url + "config"}))
            with Program(PRODUCT, display, server.url + "env", home=home) as app:
                self.assertEqual(server.next_post("/report")["page"], "/env")
                self.assertEqual(app.close(), 0)
            with Program(PRODUCT, display, "  \n", home=home) as app:
                self.assertEqual(server.next_post("/report")["page"], "/config")
                self.assertEqual(app.close(), 0)


class BridgeFromRemotePagesTest(unittest.TestCase):
    """Remote pages reach the bridge but are refused everything."""

    ATTACK_PAGE = """<!DOCTYPE html><html><body><script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    const outcome = (p) => p.then((v) => ({ok: v}), (e) => ({err: e}));
    (async () => {
      const Q = window.__QUORVANE__;
      const results = {
        own: await outcome(Q.invoke('read_text_file', {path: '%(canary)s'})),
        write: await outcome(Q.invoke('write_text_file', {path: '%(canary)s', content: 'pwned'})),
        unknown: await outcome(Q.invoke('no_such_command')),
        facility: await outcome(Q.invoke('plugin:app|version')),
        address: await outcome(Q.invoke('get_server_url')),
      };
      // A hand-made request with forged fields: the origin it claims is ignored.
      const forged = await fetch('quorvane-ipc://localhost/read_text_file', {
        method: 'POST',
        headers: {'Origin': 'quorvane://localhost', 'X-Origin': 'quorvane://localhost'},
        body: JSON.stringify({path: '%(canary)s', origin: 'quorvane://localhost',
                              __origin: 'quorvane://localhost', window: 'main'}),
      }).then(async (r) => ({status: r.status, body: await r.text()}), (e) => ({failed: String(e)}));
      results.forged = forged;
      report(results);
    })();
    </script></body></html>"""

    def test_every_remote_invocation_is_refused_and_nothing_is_touched(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            canary = os.path.join(folder, "canary.txt")
            with open(canary, "w") as f:
                f.write("SECRET-CANARY")
            server.pages["/"] = self.ATTACK_PAGE % {"canary": canary}
            with Program(PRODUCT, display, server.url) as app:
                results = server.next_post("/report")
                self.assertEqual(app.close(), 0)
            for key, name in [("own", "read_text_file"), ("write", "write_text_file"),
                              ("unknown", "no_such_command"), ("facility", "plugin:app|version"),
                              ("address", "get_server_url")]:
                self.assertEqual(results[key], {"err": f"Command {name} not allowed by ACL"}, key)
            self.assertNotIn("SECRET-CANARY", json.dumps(results))
            self.assertEqual(results["forged"].get("status"), 400, results["forged"])
            self.assertEqual(json.loads(results["forged"]["body"]),
                             "Command read_text_file not allowed by ACL")
            with open(canary) as f:
                self.assertEqual(f.read(), "SECRET-CANARY")

    FRAMING_PAGE = """<!DOCTYPE html><html><body><script>
    const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
    const frame = document.createElement('iframe');
    let loaded = 'no load event';
    frame.onload = () => {
      try { loaded = 'loaded: ' + frame.contentDocument.body.innerHTML.length; }
      catch (e) { loaded = 'loaded, unreadable'; }
    };
    frame.src = 'quorvane://localhost/index.html';
    document.body.appendChild(frame);
    fetch('quorvane://localhost/index.html').then((r) => r.text()).then(
        (t) => 'read ' + t.length, (e) => 'refused').then((fetched) => {
      setTimeout(() => {
        report({step: 'framed', fetched, loaded});
        location.href = 'quorvane://localhost/index.html';
        setTimeout(() => report({step: 'after-navigation', href: location.href}), 1500);
      }, 1000);
    });
    </script></body></html>"""

    def test_remote_page_cannot_frame_fetch_or_navigate_to_the_embedded_pages(self):
        with RemoteServer() as server:
            server.pages["/"] = self.FRAMING_PAGE
            with Program(PRODUCT, display, server.url) as app:
                framed = server.next_post("/report")
                after = server.next_post("/report")
                # Had the start page loaded anywhere, it would have asked for the
                # address and navigated: the server sees a second GET of "/".
                self.assertEqual(app.close(), 0)
            self.assertEqual(framed["fetched"], "refused")
            self.assertNotRegex(framed["loaded"], r"loaded: [1-9]")
            self.assertEqual(after["href"], server.url)


class HarnessTest(unittest.TestCase):
    def test_commands_through_the_real_bridge(self):
        with RemoteServer() as server:
            results, status = run_plan([
                {"id": "url", "cmd": "get_server_url"},
                {"id": "unknown", "cmd": "Get_server_url"},
                {"id": "args", "cmd": "list_dir", "args": {"path": "/"}},
                {"id": "facility", "cmd": "plugin:app|name"},
                {"id": "version", "cmd": "plugin:app|version"},
                {"id": "title", "cmd": "plugin:window|title"},
                {"id": "join", "cmd": "plugin:path|join", "args": {"paths": ["/a", "b/../c"]}},
                {"id": "close", "cmd": "plugin:window|close"},
                {"id": "menu", "cmd": "plugin:menu|new"},
            ], display, server)
        self.assertEqual(status, 0)
        self.assertEqual(results["url"]["ok"], server.url)
        self.assertEqual(results["unknown"]["err"], "Command Get_server_url not found")
        self.assertEqual(results["args"]["err"],
                         "invalid args `ext` for command `list_dir`: "
                         "command list_dir missing required key ext")
        self.assertEqual(results["facility"]["ok"], "Quorvane Organizer")
        self.assertEqual(results["version"]["ok"], "0.1.0")
        self.assertEqual(results["title"]["ok"], "Quorvane Organizer")
        self.assertEqual(results["join"]["ok"], "/a/c")
        self.assertEqual(results["close"]["err"], "Command plugin:window|close not allowed by ACL")
        # Granted and built: the handler itself names what is missing.
        self.assertEqual(results["menu"]["err"],
                         'command plugin:menu|new needs "kind": menu, submenu, item, check, icon, '
                         'separator or predefined')


class LargeReplyTest(unittest.TestCase):
    """Replies of 256 KiB and more wait at the host under a ticket that only
    the asking page holds, and can be claimed once."""

    CLAIM = """
    const claim = (t) => window.webkit.messageHandlers.quorvane_reply.postMessage(t);
    const r = await fetch('quorvane-ipc://localhost/read_text_file',
                          {method: 'POST', body: JSON.stringify({path: '%s'})});
    const ticket = JSON.parse(await r.text());
    // A string value is claimed as the text itself, which the type says.
    const type = r.headers.get('Content-Type');
    const first = await claim(ticket);
    const again = await claim(ticket).then(() => 'claimed twice', (e) => 'refused');
    const guessed = await claim('0'.repeat(32)).then(() => 'claimed', (e) => 'refused');
    return {status: r.status, type, length: first.length, again, guessed,
            viaInvoke: (await Q.invoke('read_text_file', {path: '%s'})).length};
    """

    def test_a_ticket_works_once_for_the_page_that_asked(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "big.txt")
            with open(path, "w") as f:
                f.write("é" * 300000)
            results, status = run_plan([{"id": "claim", "js": self.CLAIM % (path, path)}],
                                       display, server)
        self.assertEqual(status, 0)
        self.assertEqual(results["claim"]["ok"], {"status": 202, "length": 300000,
                                                  "type": "text/plain; charset=utf-8",
                                                  "again": "refused", "guessed": "refused",
                                                  "viaInvoke": 300000})

    def test_a_remote_page_cannot_claim_a_reply(self):
        page = """<!DOCTYPE html><html><body><script>
        const handlers = window.webkit && window.webkit.messageHandlers;
        const desk = handlers && handlers.quorvane_reply;
        (desk ? desk.postMessage('0'.repeat(32)).then(() => 'claimed', () => 'refused')
              : Promise.resolve('no handler')).then((outcome) =>
            fetch('/report', {method: 'POST', body: JSON.stringify({outcome})}));
        </script></body></html>"""
        with RemoteServer() as server:
            server.pages["/"] = page
            with Program(PRODUCT, display, server.url) as app:
                # The claim handler is offered to the host's own pages only.
                self.assertEqual(server.next_post("/report"), {"outcome": "no handler"})
                self.assertEqual(app.close(), 0)


class PersistenceAndExitTest(unittest.TestCase):
    STORAGE_PAGE = """<!DOCTYPE html><html><body><script>
    const before = {cookie: document.cookie, stored: localStorage.getItem('note')};
    document.cookie = 'session=kept; max-age=86400; path=/';
    localStorage.setItem('note', 'remembered');
    fetch('/report', {method: 'POST', body: JSON.stringify(before)});
    </script></body></html>"""

    def test_cookies_and_local_storage_survive_a_restart(self):
        with RemoteServer() as server:
            server.pages["/"] = self.STORAGE_PAGE
            home = tempfile.mkdtemp()
            with Program(PRODUCT, display, server.url, home=home) as app:
                self.assertEqual(server.next_post("/report"), {"cookie": "", "stored": None})
                time.sleep(1)
                self.assertEqual(app.close(), 0)
            self.assertTrue(os.path.isdir(os.path.join(home, ".local/share/com.quorvane.organizer")))
            with Program(PRODUCT, display, server.url, home=home) as app:
                self.assertEqual(server.next_post("/report"),
                                 {"cookie": "session=kept", "stored": "remembered"})
                self.assertEqual(app.close(), 0)

    def test_data_folder_that_cannot_be_created_fails_start_up(self):
        with tempfile.TemporaryDirectory() as home:
            blocker = os.path.join(home, "not-a-folder")
            open(blocker, "w").close()
            app = Program(PRODUCT, display, "http://127.0.0.1:9/", home=home,
                          env={"XDG_DATA_HOME": os.path.join(blocker, "data")})
            app.start()
            self.assertEqual(app.wait(), 101)
            self.assertIn("Failed to setup app: ", app.stderr)

    def test_no_display_fails_with_the_start_up_message(self):
        app = Program(PRODUCT, display, "http://127.0.0.1:9/", env={"DISPLAY": ":9999"})
        app.start()
        self.assertEqual(app.wait(), 101)
        self.assertIn("erreur lors de l'exécution de l'application: ", app.stderr)

    def test_sigterm_ends_the_program_cleanly(self):
        with RemoteServer() as server:
            server.pages["/"] = REPORTING_PAGE
            with Program(PRODUCT, display, server.url) as app:
                server.next_post("/report")
                app.process.terminate()
                self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
