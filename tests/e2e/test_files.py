"""Text files, folders and the launch file through the real bridge: the
harness program under Xvfb runs plans of invocations and the test checks the
replies and the files on disk."""

import json
import os
import sys
import tempfile
import threading
import unittest

from qv import HARNESS, Display, Program, RemoteServer, patience, run_plan

NO_FILE = "No such file or directory (os error 2)"


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


def bytes_of(path):
    with open(path, "rb") as f:
        return f.read()


class TextFileTest(unittest.TestCase):
    def test_round_trip_keeps_bom_crlf_and_missing_final_newline(self):
        text = "\ufeffligne 1\r\nligne 2\r\n\u00e9t\u00e9 \U0001F600 sans fin"
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "note.txt")
            with open(path, "wb") as f:
                f.write(b"an older and longer content that must not linger" * 10)
            results, status = run_plan([
                {"id": "write", "cmd": "write_text_file", "args": {"path": path, "content": text}},
                {"id": "read", "cmd": "read_text_file", "args": {"path": path}},
                {"id": "empty", "cmd": "write_text_file",
                 "args": {"path": os.path.join(folder, "empty.txt"), "content": ""}},
                {"id": "read_empty", "cmd": "read_text_file",
                 "args": {"path": os.path.join(folder, "empty.txt")}},
            ], display, server)
            self.assertEqual(status, 0)
            self.assertEqual(results["write"].get("ok", "not ok"), None, results["write"])
            self.assertEqual(results["read"].get("ok"), text, results["read"])
            self.assertEqual(bytes_of(path), text.encode("utf-8"))
            self.assertTrue(bytes_of(path).startswith(b"\xef\xbb\xbf"))
            self.assertEqual(results["read_empty"].get("ok"), "", results["read_empty"])
            self.assertEqual(sorted(os.listdir(folder)), ["empty.txt", "note.txt"])

    def test_large_contents_arrive_byte_for_byte_whatever_their_characters(self):
        """From 1 MiB on, a string argument travels as the request body itself:
        the file must hold the same bytes as after a small write, whatever the
        characters, the key order or the other arguments."""
        unit = 'q" \\ t\t n\n r\r \x01 \x7f \u00e9 \u2028 \u20ac \ufeff \U0001F600 end'
        cases = {
            "mixed": ("{path: P, content: BIG}", unit),
            "content-first": ("{content: BIG, path: P}", unit),
            "more-args": ("{path: P, extra: {nested: [1, 'two']}, content: BIG}", "abc"),
            "ascii": ("{path: P, content: BIG}", "x"),
            # Two large strings: only one of them can be the body.
            "two-large": ("{path: P, content: BIG, copy: BIG}", unit),
        }
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            steps, expected = [], {}
            for name, (args, text) in cases.items():
                path = os.path.join(folder, name + ".txt")
                repeats = (1 << 20) // len(text) + 1
                expected[name] = (path, (text * repeats).encode("utf-8"))
                steps.append({"id": name, "js": (
                    f"const P = {json.dumps(path)};"
                    f" const BIG = {json.dumps(text)}.repeat({repeats});"
                    f" await Q.invoke('write_text_file', {args});"
                    " const back = await Q.invoke('read_text_file', {path: P});"
                    " return {same: back === BIG, length: BIG.length};")})
            results, status = run_plan(steps, display, server, timeout=120)
            self.assertEqual(status, 0)
            for name, (path, data) in expected.items():
                self.assertEqual(results[name].get("ok", {}).get("same"), True, results[name])
                self.assertGreaterEqual(results[name]["ok"]["length"], 1 << 20)
                self.assertEqual(bytes_of(path), data, name)

    def test_a_read_of_many_slices_arrives_byte_for_byte(self):
        """A large reply reaches the page in slices that end between
        characters: two-, three- and four-byte sequences fall on the slice
        edges, and the joined text must be the file's."""
        unit = "a\u00e9\u20ac\U0001F600\n"  # 11 bytes: edges fall at every offset in it
        text = "odd start" + unit * ((5 << 20) // 22)
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "slices.txt")
            with open(path, "wb") as f:
                f.write(text.encode("utf-8"))
            results, status = run_plan([
                {"id": "read", "cmd": "read_text_file", "args": {"path": path}},
            ], display, server, timeout=120)
        self.assertEqual(status, 0)
        self.assertIn("ok", results["read"], str(results["read"])[:300])
        self.assertEqual(len(results["read"]["ok"]), len(text))
        self.assertTrue(results["read"]["ok"] == text, "the text differs")

    def test_large_and_small_contents_with_a_lone_surrogate_end_alike(self):
        """Text that is not well-formed goes the JSON way whatever its length,
        so the answer does not depend on the size."""
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            steps = []
            for name, repeats in (("small", 1), ("large", 1 << 20)):
                path = os.path.join(folder, name + ".txt")
                steps.append({"id": name, "js": (
                    f"const content = 'x'.repeat({repeats}) + '\\ud800';"
                    f" return await Q.invoke('write_text_file', {{path: {json.dumps(path)}, content}})"
                    ".then(() => 'ok', (e) => 'error: ' + e);")})
            results, status = run_plan(steps, display, server, timeout=120)
            self.assertEqual(status, 0)
            self.assertIn("ok", results["small"], results["small"])
            self.assertEqual(results["large"].get("ok"), results["small"]["ok"])
            self.assertEqual(os.path.exists(os.path.join(folder, "large.txt")),
                             os.path.exists(os.path.join(folder, "small.txt")))

    def test_errors_in_french_with_the_io_error_text(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            latin1 = os.path.join(folder, "latin1.txt")
            with open(latin1, "wb") as f:
                f.write(b"caf\xe9")
            missing = os.path.join(folder, "missing.txt")
            results, status = run_plan([
                {"id": "missing", "cmd": "read_text_file", "args": {"path": missing}},
                {"id": "not_utf8", "cmd": "read_text_file", "args": {"path": latin1}},
                {"id": "folder", "cmd": "read_text_file", "args": {"path": folder}},
                {"id": "empty_path", "cmd": "read_text_file", "args": {"path": ""}},
                {"id": "nul", "cmd": "read_text_file", "args": {"path": latin1 + "\u0000x"}},
                {"id": "write_missing_folder", "cmd": "write_text_file",
                 "args": {"path": os.path.join(folder, "no", "x.txt"), "content": "x"}},
                {"id": "write_folder", "cmd": "write_text_file",
                 "args": {"path": folder, "content": "x"}},
            ], display, server)
        self.assertEqual(status, 0)
        self.assertEqual(results["missing"]["err"], f"Lecture impossible de {missing} : {NO_FILE}")
        self.assertEqual(results["not_utf8"]["err"],
                         f"Lecture impossible de {latin1} : stream did not contain valid UTF-8")
        self.assertEqual(results["folder"]["err"],
                         f"Lecture impossible de {folder} : Is a directory (os error 21)")
        self.assertEqual(results["empty_path"]["err"], f"Lecture impossible de  : {NO_FILE}")
        self.assertEqual(results["nul"]["err"],
                         f"Lecture impossible de {latin1}\u0000x : "
                         "file name contained an unexpected NUL byte")
        self.assertEqual(results["write_missing_folder"]["err"], f"Écriture impossible : {NO_FILE}")
        self.assertEqual(results["write_folder"]["err"],
                         "Écriture impossible : Is a directory (os error 21)")

    def test_argument_errors_come_from_the_dispatcher(self):
        with RemoteServer() as server:
            results, status = run_plan([
                {"id": "no_content", "cmd": "write_text_file", "args": {"path": "/tmp/x"}},
                {"id": "number", "cmd": "read_text_file", "args": {"path": 5}},
                {"id": "no_args", "cmd": "dir_exists"},
            ], display, server)
        self.assertEqual(status, 0)
        self.assertEqual(results["no_content"]["err"],
                         "invalid args `content` for command `write_text_file`: "
                         "command write_text_file missing required key content")
        self.assertTrue(results["number"]["err"].startswith(
            "invalid args `path` for command `read_text_file`: invalid type: "), results["number"])
        self.assertEqual(results["no_args"]["err"],
                         "invalid args `path` for command `dir_exists`: "
                         "command dir_exists missing required key path")


class FolderTest(unittest.TestCase):
    def test_list_dir_and_dir_exists(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            for name in ["b.md", "B.md", "a.md", "\u00e9.md", "readmd", "x.MD", "notes.txt"]:
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "sub.md"))
            os.symlink(os.path.join(folder, "b.md"), os.path.join(folder, "link.md"))
            os.symlink(os.path.join(folder, "gone.md"), os.path.join(folder, "broken.md"))
            open(os.path.join(folder.encode(), b"caf\xe9.md"), "w").close()
            missing = os.path.join(folder, "missing")
            results, status = run_plan([
                {"id": "md", "cmd": "list_dir", "args": {"path": folder, "ext": ".md"}},
                {"id": "md_no_dot", "cmd": "list_dir", "args": {"path": folder, "ext": "md"}},
                {"id": "all", "cmd": "list_dir", "args": {"path": folder, "ext": ""}},
                {"id": "missing", "cmd": "list_dir", "args": {"path": missing, "ext": ""}},
                {"id": "file", "cmd": "list_dir",
                 "args": {"path": os.path.join(folder, "a.md"), "ext": ""}},
                {"id": "is_folder", "cmd": "dir_exists", "args": {"path": folder}},
                {"id": "is_file", "cmd": "dir_exists", "args": {"path": os.path.join(folder, "a.md")}},
                {"id": "is_missing", "cmd": "dir_exists", "args": {"path": missing}},
                {"id": "is_empty", "cmd": "dir_exists", "args": {"path": ""}},
            ], display, server)
        self.assertEqual(status, 0)
        self.assertEqual(results["md"].get("ok"),
                         ["B.md", "a.md", "b.md", "caf\ufffd.md", "link.md", "\u00e9.md"],
                         results["md"])
        self.assertEqual(results["md_no_dot"].get("ok"),
                         ["B.md", "a.md", "b.md", "caf\ufffd.md", "link.md", "readmd", "\u00e9.md"])
        self.assertEqual(len(results["all"].get("ok", [])), 9, results["all"])
        self.assertEqual(results["missing"]["err"],
                         f"Lecture du dossier {missing} impossible : {NO_FILE}")
        self.assertEqual(results["file"]["err"],
                         f"Lecture du dossier {folder}/a.md impossible : "
                         "Not a directory (os error 20)")
        self.assertIs(results["is_folder"]["ok"], True)
        self.assertIs(results["is_file"]["ok"], False)
        self.assertIs(results["is_missing"]["ok"], False)
        self.assertIs(results["is_empty"]["ok"], False)


class LaunchFileTest(unittest.TestCase):
    TWICE = [{"id": "first", "cmd": "open_from_arg"}, {"id": "second", "cmd": "open_from_arg"}]

    def test_launch_file_is_handed_over_once(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "launched.md")
            with open(path, "wb") as f:
                f.write("# Titre\r\n\u00e9t\u00e9".encode())
            results, status = run_plan(self.TWICE, display, server, args=[path])
        self.assertEqual(status, 0)
        first = results["first"].get("ok")
        self.assertEqual(first, {"content": "# Titre\r\n\u00e9t\u00e9", "path": path},
                         results["first"])
        self.assertEqual(list(first), ["content", "path"])
        self.assertIn("ok", results["second"])
        self.assertIsNone(results["second"]["ok"])

    def test_without_launch_file_and_with_a_folder_the_reply_is_null(self):
        for args in ([], [tempfile.gettempdir()]):
            with self.subTest(args=args), RemoteServer() as server:
                results, status = run_plan(self.TWICE, display, server, args=args)
                self.assertEqual(status, 0)
                self.assertEqual(results["first"], {"id": "first", "ms": results["first"]["ms"],
                                                    "ok": None})
                self.assertIsNone(results["second"]["ok"])

    def test_launch_file_removed_before_the_first_call(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "soon-gone.md")
            with open(path, "w") as f:
                f.write("x")
            # The page holds at a gate (start-up, and its check of the file,
            # are done by then) while the file is removed.
            reached, release = threading.Event(), threading.Event()

            def gate(_request):
                reached.set()
                release.wait(patience())
                return (200, "text/plain", "go")

            server.pages["/gate"] = gate
            plan = [{"id": "gate", "js": f"await fetch({json.dumps(server.url + 'gate')});"},
                    *self.TWICE]
            server.plan = plan
            with Program(HARNESS, display, server.url, args=[path]) as app:
                self.assertTrue(reached.wait(patience()), "the page did not reach the gate")
                os.remove(path)
                release.set()
                results = server.wait_done()
                status = app.close()
        self.assertEqual(status, 0)
        self.assertEqual(results["first"].get("err"), f"Lecture impossible de {path} : {NO_FILE}",
                         results["first"])
        self.assertIsNone(results["second"]["ok"])


class LargeFileTest(unittest.TestCase):
    """A large file written and read back through the bridge: no size limit on
    the way. 64 MiB by default, to stay well inside the test's time limit on a
    busy machine; QUORVANE_E2E_LARGE_MIB=256 gives the round trip the
    benchmarks quote, 0 skips. The times are printed for the record, not
    judged here (bench/ measures speed)."""

    MIB = int(os.environ.get("QUORVANE_E2E_LARGE_MIB", "64"))
    SIZE = MIB * 1024 * 1024

    @unittest.skipIf(MIB == 0, "QUORVANE_E2E_LARGE_MIB=0")
    def test_large_round_trip(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "big.txt")
            make = ("const line = 'x'.repeat(1023) + '\\n';"
                    f"globalThis.big = line.repeat({self.SIZE // 1024});")
            results, status = run_plan([
                {"id": "make", "js": make + " return big.length;"},
                {"id": "write", "js": f"await Q.invoke('write_text_file', "
                                      f"{{path: {json.dumps(path)}, content: big}}); "
                                      "delete globalThis.big; return null;"},
                {"id": "read", "cmd": "read_text_file", "args": {"path": path}, "summary": True},
            ], display, server, timeout=600)
            size_on_disk = os.path.getsize(path)
        self.assertEqual(status, 0)
        self.assertEqual(results["make"].get("ok"), self.SIZE, results["make"])
        self.assertIn("ok", results["write"], results["write"])
        self.assertEqual(size_on_disk, self.SIZE)
        self.assertEqual(results["read"].get("ok_type"), "string", results["read"])
        self.assertEqual(results["read"].get("ok_length"), self.SIZE)
        print(f"\n{self.MIB} MiB: write {results['write']['ms']:.0f} ms, "
              f"read {results['read']['ms']:.0f} ms through the bridge", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
