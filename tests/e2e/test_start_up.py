"""Start-up as a user meets it: the launch argument rules and the built-in
default address when nothing is configured."""

import os
import tempfile
import unittest

from qv import HARNESS, PRODUCT, ConnectRecorder, Display, Program, RemoteServer, patience


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class LaunchArgumentTest(unittest.TestCase):
    """What the first command-line argument hands to open_from_arg."""

    def run_with_args(self, args, cwd):
        with RemoteServer() as server:
            server.plan = [{"id": "first", "cmd": "open_from_arg"},
                           {"id": "second", "cmd": "open_from_arg"}]
            with Program(HARNESS, display, server.url, args=args, cwd=cwd) as app:
                results = server.wait_done()
                self.assertEqual(app.close(), 0)
        return results["first"], results["second"]

    def test_argument_table(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "notes.md"), "w") as f:
                f.write("# notes\r\n")
            os.symlink("notes.md", os.path.join(folder, "link.md"))
            os.symlink("missing.md", os.path.join(folder, "broken.md"))
            os.mkdir(os.path.join(folder, "sub"))
            notes = {"content": "# notes\r\n", "path": "notes.md"}
            cases = [
                ("no argument", [], None),
                ("relative path kept as typed", ["notes.md"], notes),
                ("absolute path", [os.path.join(folder, "notes.md")],
                 {"content": "# notes\r\n", "path": os.path.join(folder, "notes.md")}),
                ("link kept as the link's path", ["link.md"],
                 {"content": "# notes\r\n", "path": "link.md"}),
                ("only the first of several", ["notes.md", "link.md"], notes),
                ("a folder", ["sub"], None),
                ("a missing file", ["missing.md"], None),
                ("a broken link", ["broken.md"], None),
                ("first not a file, second is", ["missing.md", "notes.md"], None),
                ("option-like word", ["--help"], None),
                ("a device", ["/dev/null"], None),
            ]
            for name, args, expected in cases:
                with self.subTest(name):
                    first, second = self.run_with_args(args, folder)
                    self.assertEqual(first, {"id": "first", "ok": expected, "ms": first["ms"]})
                    self.assertIsNone(second["ok"])


class DefaultAddressTest(unittest.TestCase):
    def test_nothing_configured_opens_the_built_in_https_address(self):
        proxy = ConnectRecorder()
        env = {"https_proxy": proxy.url, "HTTPS_PROXY": proxy.url, "no_proxy": "", "NO_PROXY": ""}
        with Program(PRODUCT, display, None, env=env) as app:
            self.assertTrue(proxy.seen.wait(patience()), "no https connection was attempted")
            app.main_window()
            self.assertEqual(app.close(), 0)
        default = os.environ.get("QUORVANE_DEFAULT_SERVER_URL", "https://quorvane.com/organizer.php")
        host = default.split("://", 1)[1].split("/", 1)[0]
        self.assertEqual(proxy.hosts[0], host + ":443")


if __name__ == "__main__":
    unittest.main()
