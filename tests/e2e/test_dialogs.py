"""The folder, open and save dialogs and the dialog plugin, with the real GTK
file choosers under Xvfb, driven from the keyboard as a user would.

How the dialogs are driven: the harness page invokes a dialog command without
awaiting it; the test finds the dialog by its title (xdotool search --name),
focuses it and types. In the open and folder dialogs a leading "/" opens the
location field (the rest is typed once it is there); in the save dialog
ctrl+a replaces the name field. KP_Enter confirms, Escape cancels, and the
close control is the WM_DELETE_WINDOW message a window manager would send."""

import os
import shutil
import tempfile
import time
import unittest

from qv import (HARNESS, PATIENCE, QUIET_GTK, Display, PrivateBus, Program, RemoteServer, patience,
                wait_until)


def setUpModule():
    global display, bus, quiet_gtk
    display = Display().__enter__()
    bus = PrivateBus().__enter__()
    # GIO gets a private session bus of its own.
    quiet_gtk = {**QUIET_GTK, **bus.env()}


def tearDownModule():
    bus.__exit__(None, None, None)
    display.__exit__(None, None, None)


class Session:
    """The harness on a plan whose dialog steps are not awaited, and the
    outcomes in the order they arrive."""

    def __init__(self, test, steps, cwd):
        self.test = test
        self.server = RemoteServer().__enter__()
        self.server.plan = steps
        self.arrived = []
        self.results = {}
        self.app = Program(HARNESS, display, self.server.url, env=quiet_gtk, cwd=cwd).start()
        test.addCleanup(self.stop)

    def stop(self):
        self.app.stop()
        self.server.__exit__(None, None, None)

    def result(self, step_id, timeout=PATIENCE):
        return self._result_within(step_id, patience(timeout))

    def pending(self, step_id, settle=1.0):
        """True when the step has not answered within `settle` seconds, as
        they are: a short wait that shows that a dialog still waits."""
        try:
            self._result_within(step_id, settle)
        except TimeoutError:
            return True
        return False

    def _result_within(self, step_id, seconds):
        deadline = time.monotonic() + seconds
        while step_id not in self.results:
            message = self.server.take_within("/result", max(0.01, deadline - time.monotonic()))
            if "id" in message:
                self.results[message["id"]] = message
                self.arrived.append(message["id"])
        return self.results[step_id]

    def dialog(self, title, count=1):
        """The program's visible dialogs with this title, waiting for `count`."""
        deadline = time.monotonic() + patience()
        while True:
            found = display.windows_named(f"^{title}$")
            windows = [w for w in found if self.owned(w)]
            if len(windows) >= count or time.monotonic() > deadline:
                self.test.assertEqual(len(windows), count,
                                      f"{title} dialogs; the program: {self.app.describe()}; "
                                      f"windows: {display.window_names()}; "
                                      f"display: {display.health()}")
                return windows
            time.sleep(0.1)

    def owned(self, window):
        pid = display.run("xdotool", "getwindowpid", str(window), check=False).strip()
        return pid == str(self.app.pid)


def focus(window):
    display.run("xdotool", "windowfocus", "--sync", str(window))
    time.sleep(0.3)


def wait_closed(window, timeout=PATIENCE):
    """Waits until the dialog is gone, so that the keyboard focus cannot
    fall back from it onto the next one while that one is being typed into."""
    wait_until(lambda: "IsViewable" not in display.run("xwininfo", "-id", str(window), check=False),
               f"dialog {window} to close", timeout)


def keys(window, *names):
    focus(window)
    display.run("xdotool", "key", "--clearmodifiers", *names)


def type_location(window, path):
    """Types an absolute path into a folder or open dialog's location field,
    which the first "/" opens; the rest waits until the field is there."""
    focus(window)
    display.run("xdotool", "type", "--delay", "20", "/")
    time.sleep(0.6)
    display.run("xdotool", "type", "--delay", "20", path[1:])
    time.sleep(1.0)


def type_save_name(window, text):
    keys(window, "ctrl+a")
    display.run("xdotool", "type", "--delay", "20", text)
    time.sleep(1.0)


def click_file_list(window):
    """Moves the keyboard focus into the file list: the first click may only
    close the name field's completion list."""
    for _ in range(2):
        display.run("xdotool", "mousemove", "--window", str(window), "400", "500", "click", "1")
        time.sleep(0.6)


def confirmation_of(parent, timeout=PATIENCE):
    """The one box shown over `parent` (the save dialog's confirmation)."""
    deadline = time.monotonic() + patience(timeout)
    while not (children := transient_children(parent)) and time.monotonic() < deadline:
        time.sleep(0.2)
    if len(children) != 1:
        raise AssertionError(f"expected one box over the dialog, found {children}")
    return children[0]


def transient_children(parent):
    """Visible windows that are transient for `parent`."""
    out = display.run("xdotool", "search", "--onlyvisible", "--name", ".*", check=False)
    children = []
    for window in (int(w) for w in out.split()):
        hint = display.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
        if hint.strip().endswith(hex(parent)):
            children.append(window)
    return children


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvane-dialogs-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def make(self, *names):
        for name in names:
            path = os.path.join(self.folder, name)
            if name.endswith("/"):
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                open(path, "w").close()

    def session(self, steps):
        return Session(self, steps, cwd=self.folder)


class CommandDialogsTest(DialogTest):
    def test_folder_dialog_replies_the_typed_folder(self):
        self.make("Mes dossiers/choisi/")
        s = self.session([{"id": "dir", "cmd": "pick_directory", "wait": False}])
        [window] = s.dialog("Select Folder")
        type_location(window, os.path.join(self.folder, "Mes dossiers", "choisi"))
        keys(window, "KP_Enter")
        self.assertEqual(s.result("dir").get("ok"),
                         os.path.join(self.folder, "Mes dossiers", "choisi"))

    def test_open_dialog_shows_only_the_spreadsheet_files(self):
        # Sorted by name the list would start with a.xlsx and end with z.doc;
        # under "Fichiers tableur" the first file is b.table.md and the last f.csv.
        self.make("pick/a.xlsx", "pick/b.table.md", "pick/c.md", "pick/d.markdown",
                  "pick/e.txt", "pick/f.csv", "pick/z.doc")
        s = self.session([{"id": "first", "cmd": "pick_open_path"},
                          {"id": "last", "cmd": "pick_open_path"}])
        pick = os.path.join(self.folder, "pick")
        for step, key, expected in [("first", "Home", "b.table.md"), ("last", "End", "f.csv")]:
            [window] = s.dialog("Open File")
            type_location(window, pick + "/")
            keys(window, "KP_Enter")  # into the folder
            time.sleep(0.8)
            keys(window, key)
            keys(window, "KP_Enter")
            self.assertEqual(s.result(step).get("ok"), os.path.join(pick, expected), step)

    def test_open_dialog_replies_the_typed_file(self):
        self.make("notes/Liste des courses.table.md")
        s = self.session([{"id": "open", "cmd": "pick_open_path", "wait": False}])
        [window] = s.dialog("Open File")
        path = os.path.join(self.folder, "notes", "Liste des courses.table.md")
        type_location(window, path)
        keys(window, "KP_Enter")
        self.assertEqual(s.result("open").get("ok"), path)

    def test_save_dialog_suggests_the_name_in_the_working_folder(self):
        s = self.session([
            {"id": "budget", "cmd": "pick_save_path", "args": {"filename": "budget.xls"}},
            {"id": "empty", "cmd": "pick_save_path", "args": {"filename": ""}},
        ])
        [window] = s.dialog("Save File")
        keys(window, "KP_Enter")  # accept what the dialog suggests
        self.assertEqual(s.result("budget").get("ok"), os.path.join(self.folder, "budget.xls"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "budget.xls")),
                         "the command never creates the file")
        # With an empty name, what is typed is the whole name; typed into a
        # suggested one it would have been added to what is left of it.
        [window] = s.dialog("Save File")
        focus(window)
        display.run("xdotool", "type", "--delay", "20", "x.xls")
        time.sleep(0.5)
        keys(window, "KP_Enter")
        self.assertEqual(s.result("empty").get("ok"), os.path.join(self.folder, "x.xls"))

    def test_save_dialog_offers_excel_files_and_confirms_replacing_one(self):
        # Sorted by name the folder starts with a.csv; under "Excel" with b.xls.
        self.make("save/a.csv", "save/b.xls", "save/c.xls")
        s = self.session([{"id": "save", "cmd": "pick_save_path",
                           "args": {"filename": "budget.xls"}, "wait": False}])
        [window] = s.dialog("Save File")
        type_save_name(window, os.path.join(self.folder, "save") + "/")
        keys(window, "KP_Enter")  # into the folder
        time.sleep(0.8)
        click_file_list(window)
        keys(window, "Home")  # the first file shown becomes the name
        keys(window, "KP_Enter")
        confirm = confirmation_of(window)
        self.assertTrue(s.pending("save"), "an existing file is not returned unconfirmed")
        keys(confirm, "Escape")  # "Cancel": back to the save dialog
        self.assertTrue(s.pending("save"))
        self.assertEqual(transient_children(window), [])
        keys(window, "KP_Enter")
        confirm = confirmation_of(window)
        keys(confirm, "Return")  # "Replace"
        self.assertEqual(s.result("save").get("ok"), os.path.join(self.folder, "save", "b.xls"))
        with open(os.path.join(self.folder, "save", "b.xls")) as f:
            self.assertEqual(f.read(), "", "choosing a file does not touch it")

    def test_cancel_and_the_close_control_reply_null(self):
        cases = [(cmd, title, how)
                 for cmd, title in [("pick_directory", "Select Folder"),
                                    ("pick_open_path", "Open File"),
                                    ("pick_save_path", "Save File")]
                 for how in ["Escape", "Cancel button", "close control"]]
        s = self.session([{"id": f"{i}", "cmd": cmd, "args": {"filename": "a.xls"}}
                          for i, (cmd, _, _) in enumerate(cases)])
        for i, (cmd, title, how) in enumerate(cases):
            with self.subTest(cmd=cmd, how=how):
                [window] = s.dialog(title)
                if how == "Escape":
                    keys(window, "Escape")
                elif how == "Cancel button":
                    keys(window, "alt+c")
                else:
                    display.close_window(window)
                self.assertEqual(s.result(f"{i}").get("ok", "not null"), None)

    def test_two_dialogs_answered_in_the_opposite_order(self):
        self.make("one/first.csv", "two/")
        s = self.session([{"id": "open", "cmd": "pick_open_path", "wait": False},
                          {"id": "save", "cmd": "pick_save_path",
                           "args": {"filename": "second.xls"}, "wait": False}])
        [opened] = s.dialog("Open File")
        [saving] = s.dialog("Save File")
        type_save_name(saving, os.path.join(self.folder, "two", "second.xls"))
        keys(saving, "KP_Enter")
        self.assertEqual(s.result("save").get("ok"), os.path.join(self.folder, "two", "second.xls"))
        self.assertTrue(s.pending("open", settle=0.3), "the first dialog is still open")
        type_location(opened, os.path.join(self.folder, "one", "first.csv"))
        keys(opened, "KP_Enter")
        self.assertEqual(s.result("open").get("ok"), os.path.join(self.folder, "one", "first.csv"))
        self.assertEqual(s.arrived, ["save", "open"])

    def test_several_folder_dialogs_at_once_each_reply_their_own_choice(self):
        self.make("a/", "b/", "c/")
        s = self.session([{"id": n, "cmd": "pick_directory", "wait": False} for n in "abc"])
        windows = s.dialog("Select Folder", count=3)
        # Each dialog gets a different folder; the replies, whatever their
        # order, are exactly those three, so no answer went to another request.
        for window, name in zip(reversed(windows), "cba"):
            type_location(window, os.path.join(self.folder, name))
            keys(window, "KP_Enter")
            wait_closed(window)
        replies = sorted(s.result(n)["ok"] for n in "abc")
        self.assertEqual(replies, [os.path.join(self.folder, n) for n in "abc"])

    def test_inline_commands_keep_answering_while_a_dialog_is_open(self):
        marker = os.path.join(self.folder, "dialog-is-open")
        self.make("note.txt")
        with open(os.path.join(self.folder, "note.txt"), "w") as f:
            f.write("still here")
        s = self.session([
            {"id": "dialog", "cmd": "pick_directory", "wait": False},
            # Waits (through the bridge) until the test has seen the dialog.
            {"id": "inline", "js": f"""
                while (!(await Q.invoke('dir_exists', {{path: {marker!r}}})))
                  await new Promise((r) => setTimeout(r, 100));
                return [await Q.invoke('read_text_file', {{path: {os.path.join(self.folder, 'note.txt')!r}}}),
                        await Q.invoke('list_dir', {{path: {self.folder!r}, ext: '.txt'}})];"""},
        ])
        [window] = s.dialog("Select Folder")
        os.mkdir(marker)
        self.assertEqual(s.result("inline").get("ok"), ["still here", ["note.txt"]])
        self.assertTrue(s.pending("dialog", settle=0.2))
        self.assertEqual(s.dialog("Select Folder"), [window], "the dialog is still open")
        keys(window, "Escape")
        self.assertIsNone(s.result("dialog").get("ok", "not null"))

    def test_closing_the_program_with_a_dialog_open_ends_it(self):
        s = self.session([{"id": "dialog", "cmd": "pick_directory", "wait": False}])
        s.dialog("Select Folder")
        self.assertEqual(s.app.close(), 0)


class DialogPluginTest(DialogTest):
    def test_message_boxes_reply_whether_the_user_agreed(self):
        cases = [
            ("message", "Information", "Return", True),
            ("message", "Information", "Escape", False),
            ("confirm", "Confirmation", "Return", True),
            ("confirm", "Confirmation", "Escape", False),
            ("ask", "Question", "Return", True),
            ("ask", "Question", "alt+n", False),
            ("ask", "Question", "close", False),
        ]
        s = self.session([{"id": f"{i}", "js": f"return Q.dialog.{fn}('Texte {i}', "
                                                f"{{title: {title!r}, kind: 'warning'}});"}
                          for i, (fn, title, _, _) in enumerate(cases)])
        for i, (fn, title, key, expected) in enumerate(cases):
            with self.subTest(fn=fn, key=key):
                [window] = s.dialog(title)
                if key == "close":
                    display.close_window(window)
                else:
                    keys(window, key)
                self.assertEqual(s.result(f"{i}").get("ok"), expected)

    def test_page_interface_and_argument_checks(self):
        s = self.session([
            {"id": "names", "js": "return Object.keys(Q.dialog).sort();"},
            {"id": "missing", "cmd": "plugin:dialog|message", "args": {"title": "t"}},
            {"id": "kind", "cmd": "plugin:dialog|message", "args": {"message": "m", "kind": "fatal"}},
            {"id": "title", "cmd": "plugin:dialog|message", "args": {"message": "m", "title": 3}},
            {"id": "filters", "cmd": "plugin:dialog|open", "args": {"filters": [{"name": "x"}]}},
            {"id": "unknown", "cmd": "plugin:dialog|ask"},
        ])
        self.assertEqual(s.result("names").get("ok"), ["ask", "confirm", "message", "open", "save"])
        self.assertEqual(s.result("missing").get("err"),
                         "invalid args `message` for command `plugin:dialog|message`: "
                         "command plugin:dialog|message missing required key message")
        self.assertEqual(s.result("kind").get("err"),
                         "invalid args `kind` for command `plugin:dialog|message`: unknown variant "
                         "`fatal`, expected one of `info`, `warning`, `error`")
        self.assertEqual(s.result("title").get("err"),
                         "invalid args `title` for command `plugin:dialog|message`: "
                         "invalid type: integer, expected a string")
        self.assertRegex(s.result("filters").get("err"), r"^invalid args `filters`")
        self.assertEqual(s.result("unknown").get("err"),
                         "Command plugin:dialog|ask not allowed by ACL")

    def test_open_with_options_replies_every_chosen_file(self):
        self.make("many/x.md", "many/y.md", "many/z.txt")
        many = os.path.join(self.folder, "many")
        s = self.session([{"id": "open", "js": f"""return Q.dialog.open({{
            multiple: true, title: 'Choisir', defaultPath: {many!r},
            filters: [{{name: 'Markdown', extensions: ['md']}}]}});"""}])
        [window] = s.dialog("Choisir")
        time.sleep(0.8)
        keys(window, "Home")
        keys(window, "ctrl+a")  # every file the filter shows
        keys(window, "KP_Enter")
        self.assertEqual(s.result("open").get("ok"),
                         [os.path.join(many, "x.md"), os.path.join(many, "y.md")])

    def test_a_path_that_is_not_utf8_comes_back_with_replacement_characters(self):
        # Such a name cannot be typed; the dialog starts in its folder instead.
        parent = os.path.join(self.folder, "odd")
        os.makedirs(os.path.join(os.fsencode(parent), b"caf\xe9 \xff"))
        s = self.session([{"id": "dir", "js": "return Q.dialog.open({directory: true, "
                                              "defaultPath: %r});" % parent}])
        [window] = s.dialog("Select Folder")
        time.sleep(0.8)
        keys(window, "Home")
        keys(window, "alt+s")
        self.assertEqual(s.result("dir").get("ok"), os.path.join(parent, "caf\ufffd \ufffd"))

    def test_open_a_directory_and_save_with_a_default_path(self):
        self.make("d/inner/", "s/")
        s = self.session([
            {"id": "dir", "js": "return Q.dialog.open({directory: true});"},
            {"id": "save", "js": "return Q.dialog.save({defaultPath: %r});"
                                 % os.path.join(self.folder, "s", "rapport.xls")},
            {"id": "cancel", "js": "return Q.dialog.save();"},
        ])
        [window] = s.dialog("Select Folder")
        type_location(window, os.path.join(self.folder, "d", "inner"))
        keys(window, "KP_Enter")
        self.assertEqual(s.result("dir").get("ok"), os.path.join(self.folder, "d", "inner"))
        [window] = s.dialog("Save File")
        keys(window, "KP_Enter")
        self.assertEqual(s.result("save").get("ok"), os.path.join(self.folder, "s", "rapport.xls"))
        [window] = s.dialog("Save File")
        keys(window, "Escape")
        self.assertIsNone(s.result("cancel").get("ok", "not null"))


if __name__ == "__main__":
    unittest.main()
