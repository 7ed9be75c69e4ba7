"""The tray icon for real: the program's own page makes icons, and a stand-in
tray (tests/e2e/tray_bus.py: the StatusNotifierWatcher and a host) on a
private session bus sees them register, reads their properties, clicks them
and opens their menus, as a desktop's panel does."""

import json
import os
import queue
import shutil
import struct
import tempfile
import time
import unittest
import zlib

from qv import (HARNESS, PATIENCE, Display, PrivateBus, Program, RemoteServer, StandIn, patience,
                wait_until)

ITEM = ("/StatusNotifierItem", "org.kde.StatusNotifierItem")
PROPERTIES = "org.freedesktop.DBus.Properties"
# A 2 × 2 picture with every channel of every pixel distinct, one pixel
# half transparent: RGBA row after row.
PIXELS = [200, 10, 20, 255, 30, 210, 40, 255, 50, 60, 220, 128, 70, 80, 90, 40]


def png(width, height, rgba):
    """An RGBA PNG file's bytes, as a list of numbers (the page sends it so)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + bytes(rgba[row * width * 4:(row + 1) * width * 4])
                    for row in range(height))
    return list(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class Tray(StandIn):
    """tests/e2e/tray_bus.py on a bus, read line by line."""

    def __init__(self, bus):
        self.tags = 0
        super().__init__("tray_bus.py", bus)

    def failed(self, record):
        # An error with a tag is the answer to that call.
        return "error" in record and "tag" not in record

    def registered(self):
        return self.next(lambda r: "registered" in r, "registration")["registered"]

    def call(self, service, path, interface, method, signature="", args=()):
        """The reply's values, or raises with the error."""
        self.tags += 1
        tag = self.tags
        self.send({"tag": tag, "call": [service, path, interface, method, signature, list(args)]})
        answer = self.next(lambda r: r.get("tag") == tag, f"the answer to {method}")
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer["reply"]

    def properties(self, service):
        return self.call(service, ITEM[0], PROPERTIES, "GetAll", "(s)", [ITEM[1]])[0]

    def click(self, service, method, *args):
        signature = "(is)" if method == "Scroll" else "(ii)"
        self.call(service, *ITEM, method, signature, args)

    def names(self):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames")[0]


def png_size(path):
    """The width and height a PNG file declares, after checking its
    signature and its header's checksum."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert kind == b"IHDR"
    header = data[16:16 + length]
    assert struct.unpack(">I", data[16 + length:20 + length])[0] == zlib.crc32(kind + header)
    return struct.unpack(">II", header[:8])


# The plan's one step: runs each script the test sends through /next at once,
# without waiting for the one before (a script may wait for a click), and
# posts its outcome to /report.
DRIVER = """
const base = String(await Q.invoke('get_server_url')).replace(/\\/$/, '');
const report = (o) => fetch(base + '/report', {method: 'POST', body: JSON.stringify(o)});
window.icons = {};
for (;;) {
  let step;
  try {
    step = await (await fetch(base + '/next', {cache: 'no-store'})).json();
  } catch (e) {
    continue;
  }
  new Function('Q', 'return (async () => {' + step.js + '\\n})()')(Q).then(
      (value) => report({id: step.id, ok: value === undefined ? null : value}),
      (e) => report({id: step.id, err: e instanceof Error ? 'Error: ' + e.message : e}));
}
"""

MAKE_ICON = """
const image = await Q.invoke('plugin:image|from_bytes', {bytes: %s});
const icon = await Q.tray.TrayIcon.new(Object.assign({icon: image}, %s));
window.icons[icon.id] = icon;
return {rid: icon.rid, id: icon.id, image};
"""


def make_icon(**options):
    return MAKE_ICON % (json.dumps(png(2, 2, PIXELS)), json.dumps(options))


def on_icon(icon_id, body):
    """A script with `icon` the page's icon `icon_id`."""
    return f"const icon = window.icons[{json.dumps(icon_id)}];\n{body}"


def next_event(icon_id):
    """A script that ends with the icon's next event."""
    return on_icon(icon_id, "return await new Promise((resolve) => { icon.action = resolve; });")


class Page:
    """The harness page, running the scripts it is sent."""

    def __init__(self, server):
        self.server = server
        self.commands = queue.Queue()
        self.outcomes = {}
        server.pages["/next"] = lambda handler: (
            200, "application/json", json.dumps(self.commands.get(timeout=300)))
        server.plan = [{"id": "driver", "wait": False, "js": DRIVER}]

    def start(self, step_id, js):
        self.commands.put({"id": step_id, "js": js})

    def outcome(self, step_id, timeout=PATIENCE):
        deadline = time.monotonic() + patience(timeout)
        while step_id not in self.outcomes:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no outcome of {step_id} within {patience(timeout):g}s; "
                                     f"there are {self.outcomes}")
            try:
                report = self.server.take_within("/report", max(0.1, left))
            except TimeoutError:
                continue
            self.outcomes[report["id"]] = report
        return self.outcomes.pop(step_id)

    def run(self, step_id, js):
        """The script's value; fails the test on its error."""
        self.start(step_id, js)
        outcome = self.outcome(step_id)
        if "ok" not in outcome:
            raise AssertionError(f"{step_id}: {outcome}")
        return outcome["ok"]

    def error(self, step_id, js):
        self.start(step_id, js)
        outcome = self.outcome(step_id)
        if "err" not in outcome:
            raise AssertionError(f"{step_id} did not fail: {outcome}")
        return outcome["err"]


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.bus = PrivateBus().__enter__()
        self.addCleanup(self.bus.__exit__, None, None, None)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address, "NO_AT_BRIDGE": "1"}
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def tray(self):
        tray = Tray(self.bus)
        self.addCleanup(tray.close)
        return tray

    def start(self, home=None):
        """The program on the harness page; returns it and the page."""
        page = Page(self.server)
        app = Program(HARNESS, display, self.server.url, env=self.env, home=home)
        self.addCleanup(app.__exit__, None, None, None)
        app.start()
        self.runtime = app.environment()["XDG_RUNTIME_DIR"]
        self.server.wait_done()
        return app, page

    def icon_file(self, tray, service):
        """The icon file the item names, or None while it names none."""
        found = tray.properties(service)
        if not found["IconName"]:
            return None
        return os.path.join(found["IconThemePath"], found["IconName"] + ".png")


def argb(rgba):
    out = []
    for at in range(0, len(rgba), 4):
        r, g, b, a = rgba[at:at + 4]
        out += [a, r, g, b]
    return out


class RegistrationTest(TrayTest):
    def test_an_icon_registers_with_its_picture_title_tooltip_and_status(self):
        tray = self.tray()
        app, page = self.start()
        made = page.run("make", make_icon(id="organizer", title="Quorvane", tooltip="2 rappels"))
        self.assertEqual(made["id"], "organizer")
        service = tray.registered()
        self.assertTrue(service.startswith(f"org.kde.StatusNotifierItem-{app.pid}-"), service)

        found = tray.properties(service)
        self.assertEqual(found["Id"], "organizer")
        self.assertEqual(found["Title"], "Quorvane")
        self.assertEqual(found["Status"], "Active")
        self.assertEqual(found["Category"], "ApplicationStatus")
        self.assertEqual(found["ToolTip"], ["", [], "2 rappels", ""])
        # ARGB, network byte order, not premultiplied.
        self.assertEqual(found["IconPixmap"], [[2, 2, argb(PIXELS)]])
        self.assertEqual(found["Menu"], "/NO_DBUSMENU")
        self.assertFalse(found["ItemIsMenu"])
        # The same picture as a file, for hosts that read names only; it is
        # written off the main thread, so it may come a little later.
        wait_until(lambda: self.icon_file(tray, service), "icon file")
        first = self.icon_file(tray, service)
        self.assertTrue(first.startswith(self.runtime + "/"), first)
        self.assertEqual(png_size(first), (2, 2))

        # A new picture: a new file (hosts cache by name), the old one gone.
        page.run("recolour", on_icon("organizer", """
            const image = await Q.invoke('plugin:image|from_bytes', {bytes: %s});
            await icon.setIcon(image);""" % json.dumps(png(1, 1, [1, 2, 3, 4]))))
        wait_until(lambda: self.icon_file(tray, service) not in (None, first), "new icon file")
        self.assertEqual(tray.properties(service)["IconPixmap"], [[1, 1, [4, 1, 2, 3]]])
        self.assertEqual(png_size(self.icon_file(tray, service)), (1, 1))
        self.assertFalse(os.path.exists(first))

    def test_setters_change_what_the_host_reads_and_files_are_cleaned_up(self):
        tray = self.tray()
        app, page = self.start()
        page.run("make", make_icon(id="organizer", title="Quorvane"))
        service = tray.registered()
        wait_until(lambda: self.icon_file(tray, service), "icon file")
        private_file = self.icon_file(tray, service)
        folder = os.path.join(self.bus.folder, "icons")
        page.run("change", on_icon("organizer", """
            await icon.setVisible(false);
            await icon.setTitle('Quorvane (hors ligne)');
            await icon.setTooltip('Aucune connexion');
            await icon.setIconAsTemplate(true);
            await icon.setShowMenuOnLeftClick(false);
            await icon.setTempDirPath(%s);""" % json.dumps(folder)))
        found = tray.properties(service)
        self.assertEqual(found["Status"], "Passive")
        self.assertEqual(found["Title"], "Quorvane (hors ligne)")
        self.assertEqual(found["ToolTip"][2], "Aucune connexion")
        # The icon shown is written again in the page's folder (made when
        # missing), and the file in the private folder goes.
        wait_until(lambda: (self.icon_file(tray, service) or "").startswith(folder + "/"),
                   "icon file in the page's folder")
        in_folder = self.icon_file(tray, service)
        self.assertEqual(png_size(in_folder), (2, 2))
        self.assertFalse(os.path.exists(private_file))
        page.run("shown", on_icon("organizer", "await icon.setVisible(true);"))
        self.assertEqual(tray.properties(service)["Status"], "Active")

        # Removed by id: off the bus, its file gone, the id free again.
        self.assertIs(page.run("remove", "return await Q.tray.TrayIcon.removeById('organizer');"),
                      True)
        self.assertEqual(tray.next(lambda r: "unregistered" in r, "unregistration"),
                         {"unregistered": service})
        self.assertNotIn(service, tray.names())
        self.assertFalse(os.path.exists(in_folder))
        self.assertIs(page.run("again", "return await Q.tray.TrayIcon.removeById('organizer');"),
                      False)
        self.assertIsNone(page.run("find", "return await Q.tray.TrayIcon.getById('organizer');"))
        page.run("remake", make_icon(id="organizer"))
        self.assertNotEqual(tray.registered(), service)


class BadInputTest(TrayTest):
    CASES = [
        # name, script (window.first is an icon and its image), error (a part of it)
        ("no_such_icon", "return await Q.invoke('plugin:tray|set_title', {rid: 9999, title: 'x'});",
         "resource 9999 does not exist"),
        ("icon_not_an_image",
         "return await Q.invoke('plugin:tray|set_icon', {rid: first.rid, icon: first.rid});",
         "is a tray icon, not an image"),
        ("image_not_an_icon",
         "return await Q.invoke('plugin:tray|set_title', {rid: first.image, title: 'x'});",
         "is an image, not a tray icon"),
        ("same_id_twice", "return await Q.tray.TrayIcon.new({id: 'one'});",
         'a tray icon with id "one" exists already'),
        ("visible_not_boolean",
         "return await Q.invoke('plugin:tray|set_visible', {rid: first.rid, visible: 'yes'});",
         "`visible` for command `plugin:tray|set_visible`: invalid type: string, expected a "
         "boolean"),
        ("title_not_text",
         "return await Q.invoke('plugin:tray|set_title', {rid: first.rid, title: 5});",
         "expected a string"),
        ("rid_missing", "return await Q.invoke('plugin:tray|set_visible', {visible: true});",
         "missing required key rid"),
        ("template_flag_missing",
         "return await Q.invoke('plugin:tray|set_icon_as_template', {rid: first.rid});",
         "command plugin:tray|set_icon_as_template missing required key asTemplate"),
    ]

    def test_bad_arguments_are_refused_with_what_is_wrong(self):
        self.tray()
        app, page = self.start()
        first = page.run("first", make_icon(id="one"))
        for name, script, error in self.CASES:
            with self.subTest(name):
                text = page.error(name, f"const first = {json.dumps(first)};\n{script}")
                self.assertIn(error, text)


class ClickTest(TrayTest):
    CASES = [
        # name, method, arguments, what the page's action gets
        ("left_click", "Activate", (12, 34),
         {"type": "activate", "position": {"x": 12, "y": 34}}),
        ("middle_click", "SecondaryActivate", (5, 6),
         {"type": "secondary-activate", "position": {"x": 5, "y": 6}}),
        ("context_menu", "ContextMenu", (700, 8),
         {"type": "context-menu", "position": {"x": 700, "y": 8}}),
        ("scroll_up", "Scroll", (-120, "vertical"),
         {"type": "scroll", "delta": -120, "orientation": "vertical"}),
        ("scroll_sideways", "Scroll", (3, "horizontal"),
         {"type": "scroll", "delta": 3, "orientation": "horizontal"}),
    ]

    def test_the_hosts_clicks_reach_the_page_as_events(self):
        tray = self.tray()
        app, page = self.start()
        made = page.run("make", make_icon(id="organizer"))
        # The event facility hears them too, under their names.
        page.run("listen", """
            window.heard = [];
            for (const name of ['tray:activate', 'tray:scroll'])
              await Q.event.listen(name, (e) => window.heard.push(e.event));""")
        service = tray.registered()
        for name, method, args, expected in self.CASES:
            with self.subTest(name):
                page.start(name, next_event("organizer"))
                # The script waits once it has set its action; the click comes after.
                page.run(name + "_set", "await new Promise((r) => setTimeout(r, 0));")
                tray.click(service, method, *args)
                self.assertEqual(page.outcome(name)["ok"],
                                 {**expected, "id": "organizer", "rid": made["rid"]})
        self.assertEqual(page.run("heard", "return window.heard;"),
                         ["tray:activate", "tray:scroll", "tray:scroll"])
        page.run("on_click", on_icon("organizer", """
            icon.action = null;
            window.clicked = new Promise((resolve) => { icon.onClick = resolve; });"""))
        tray.click(service, "Activate", 1, 2)
        self.assertEqual(page.run("clicked", "return await window.clicked;")["type"], "activate")


MENU_PATH = "/MenuBar"
DBUSMENU = "com.canonical.dbusmenu"
MAKE_MENU = """
const menu = await Q.invoke('plugin:menu|new', {kind: 'menu', options: {items: [
  {kind: 'item', id: 'open', text: '&Ouvrir mes_notes'},
  {kind: 'check', id: 'mute', text: 'Muet', checked: true},
  {kind: 'separator'},
  {kind: 'submenu', id: 'more', text: 'Plus', items: [
    {kind: 'item', id: 'about', text: 'À propos', enabled: false, accelerator: 'Ctrl+I'}]},
]}});
window.menuEvents = [];
await Q.event.listen('quorvane://menu', (e) => window.menuEvents.push(e.payload.id));
const icon = await Q.tray.TrayIcon.new({id: 'organizer', menu: menu.rid});
window.icons[icon.id] = icon;
return menu.rid;
"""


def outline(node):
    """A dbusmenu layout as (label or type, [children]) with the numbers."""
    number, properties, children = node
    name = properties.get("label", properties.get("type", ""))
    return {"id": number, "name": name, "properties": properties,
            "items": [outline(child) for child in children]}


class MenuTest(TrayTest):
    def layout(self, tray, service):
        revision, root = tray.call(service, MENU_PATH, DBUSMENU, "GetLayout", "(iias)",
                                   [0, -1, []])
        return outline(root)

    def test_the_menu_is_exported_over_dbusmenu_and_its_clicks_reach_the_page(self):
        tray = self.tray()
        app, page = self.start()
        page.run("make", MAKE_MENU)
        service = tray.registered()
        found = tray.properties(service)
        self.assertEqual(found["Menu"], MENU_PATH)
        self.assertTrue(found["ItemIsMenu"], "a left click shows the menu unless told otherwise")

        root = self.layout(tray, service)
        self.assertEqual(root["id"], 0)
        # The page's "&" marks the access key; hosts read "_" so, and "__"
        # as an underscore of the text.
        self.assertEqual([item["name"] for item in root["items"]],
                         ["_Ouvrir mes__notes", "Muet", "separator", "Plus"])
        open_item, mute, _, more = root["items"]
        self.assertEqual(mute["properties"]["toggle-type"], "checkmark")
        self.assertEqual(mute["properties"]["toggle-state"], 1)
        self.assertEqual(more["properties"]["children-display"], "submenu")
        about = more["items"][0]
        self.assertEqual(about["name"], "À propos")
        self.assertFalse(about["properties"]["enabled"])
        self.assertEqual(about["properties"]["shortcut"], [["Control", "i"]])
        self.assertEqual(tray.call(service, MENU_PATH, DBUSMENU, "AboutToShow", "(i)", [0]),
                         [False])

        # Clicks: the page hears the item's id, as from a window menu; a
        # check item toggles first, and the host reads the new state.
        for item in (open_item, mute):
            tray.call(service, MENU_PATH, DBUSMENU, "Event", "(isvu)",
                      [item["id"], "clicked", {"variant": "i", "value": 0}, 0])
        wait_until(lambda: len(page.run("events", "return window.menuEvents;")) == 2,
                   "two menu events")
        self.assertEqual(page.run("events", "return window.menuEvents;"), ["open", "mute"])
        self.assertEqual(self.layout(tray, service)["items"][1]["properties"]["toggle-state"], 0)
        # Hovering is not a click.
        tray.call(service, MENU_PATH, DBUSMENU, "Event", "(isvu)",
                  [open_item["id"], "hovered", {"variant": "i", "value": 0}, 0])
        with self.assertRaises(RuntimeError):
            tray.call(service, MENU_PATH, DBUSMENU, "Event", "(isvu)",
                      [9999, "clicked", {"variant": "i", "value": 0}, 0])
        self.assertEqual(page.run("events_after", "return window.menuEvents;"), ["open", "mute"])

        # Without its menu, the icon exports none.
        page.run("no_menu", on_icon("organizer", """
            await icon.setShowMenuOnLeftClick(false);
            await icon.setMenu(null);"""))
        found = tray.properties(service)
        self.assertEqual((found["Menu"], found["ItemIsMenu"]), ("/NO_DBUSMENU", False))
        with self.assertRaises(RuntimeError):
            self.layout(tray, service)

    def test_about_chosen_twice_from_the_tray_shows_one_dialog(self):
        # The tray's menu stays usable while the modal dialog is up.
        tray = self.tray()
        app, page = self.start()
        page.run("make", """
const menu = await Q.menu.Menu.new({items: [{item: 'about'}, {id: 'after', text: 'After'}]});
window.menuEvents = [];
await Q.event.listen('quorvane://menu', (e) => window.menuEvents.push(e.payload.id));
const icon = await Q.tray.TrayIcon.new({id: 'organizer', menu});
window.icons[icon.id] = icon;
""")
        service = tray.registered()
        about, after = self.layout(tray, service)["items"]
        self.assertEqual(about["name"], "About")

        def click(item):
            tray.call(service, MENU_PATH, DBUSMENU, "Event", "(isvu)",
                      [item["id"], "clicked", {"variant": "i", "value": 0}, 0])
        click(about)
        dialogs = display.find_windows("^About Quorvane Organizer$")
        click(about)
        # Clicks act in order: once the page hears the next one, the second
        # About has been handled.
        click(after)
        wait_until(lambda: page.run("events", "return window.menuEvents;") == ["after"],
                   "the click after About")
        self.assertEqual(display.find_windows("^About Quorvane Organizer$"), dialogs)
        self.assertEqual(len(dialogs), 1, dialogs)


class WatcherTest(TrayTest):
    def test_an_icon_made_without_a_tray_registers_when_one_comes_and_after_it_restarts(self):
        app, page = self.start()
        made = page.run("make", make_icon(id="organizer", title="Quorvane"))
        self.assertEqual(made["id"], "organizer")
        tray = self.tray()
        service = tray.registered()
        self.assertEqual(tray.properties(service)["Title"], "Quorvane")
        tray.close()
        tray = self.tray()
        self.assertEqual(tray.registered(), service)
        self.assertEqual(tray.properties(service)["Title"], "Quorvane")


class EndTest(TrayTest):
    def test_closing_the_window_leaves_nothing_on_the_bus(self):
        tray = self.tray()
        app, page = self.start()
        page.run("make", make_icon(id="one"))
        page.run("make_more", make_icon(id="two"))
        services = {tray.registered(), tray.registered()}
        wait_until(lambda: all(self.icon_file(tray, s) for s in services), "icon files")
        files = [self.icon_file(tray, s) for s in services]
        self.assertEqual(app.close(), 0, app.stderr)
        gone = {tray.next(lambda r: "unregistered" in r, "unregistration")["unregistered"]
                for _ in services}
        self.assertEqual(gone, services)
        self.assertEqual([n for n in tray.names() if "StatusNotifierItem" in n], [])
        self.assertEqual([f for f in files if os.path.exists(f)], [])

    def test_a_page_that_goes_takes_its_icons_with_it(self):
        tray = self.tray()
        app, page = self.start()
        page.run("make", make_icon(id="one"))
        service = tray.registered()
        # The harness page loads again: a new page, with a plan of its own.
        page.start("reload", "location.reload();")
        self.assertEqual(tray.next(lambda r: "unregistered" in r, "unregistration"),
                         {"unregistered": service})
        self.assertNotIn(service, tray.names())


class PlantedFilesTest(TrayTest):
    """Icon files go to shared places: a folder another user made first, or
    links planted under the names the next files would take, must never
    have our bytes written through them."""

    def setUp(self):
        super().setUp()
        self.home = tempfile.mkdtemp(prefix="quorvane-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.victim = os.path.join(self.home, "victim.txt")
        with open(self.victim, "w") as f:
            f.write("keep me")

    def plant_links(self, folder, pid):
        for n in range(1, 21):
            os.symlink(self.victim, os.path.join(folder, f"tray-icon-{pid}-{n}.png"))

    def assert_victim_kept(self):
        with open(self.victim) as f:
            self.assertEqual(f.read(), "keep me")

    def test_a_runtime_folder_made_first_by_another_user_is_refused(self):
        runtime = os.path.join(self.home, ".runtime")
        planted = os.path.join(runtime, "quorvane-organizer-tray")
        os.makedirs(planted, mode=0o700)
        os.chmod(runtime, 0o700)
        os.chmod(planted, 0o777)
        if os.geteuid() == 0:
            os.chown(planted, 65534, 65534)
        tray = self.tray()
        app, page = self.start(home=self.home)
        self.plant_links(planted, app.pid)
        page.run("make", make_icon(id="organizer"))
        service = tray.registered()
        # The picture still reaches the tray as pixels; no file is written.
        self.assertEqual(tray.properties(service)["IconPixmap"], [[2, 2, argb(PIXELS)]])
        said = app.stderr_until("tray icon file")
        self.assertIn("another user" if os.geteuid() == 0 else "open to other users", said)
        self.assertEqual(tray.properties(service)["IconName"], "")
        self.assert_victim_kept()

    def test_a_page_folder_open_to_others_is_refused_and_links_in_ours_are_not_followed(self):
        tray = self.tray()
        app, page = self.start(home=self.home)
        shared = os.path.join(self.home, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o777)
        self.plant_links(shared, app.pid)
        page.run("make", make_icon(id="organizer"))
        service = tray.registered()
        error = page.error("shared", on_icon("organizer", "await icon.setTempDirPath(%s);"
                                             % json.dumps(shared)))
        self.assertIn("is open to other users", error)
        error = page.error("again", make_icon(id="second", tempDirPath=shared))
        self.assertIn("is open to other users", error)

        # The private folder, and a folder of the page's own, with links
        # planted under the old predictable names: new files beside them.
        private = os.path.join(self.home, ".runtime", "quorvane-organizer-tray")
        wait_until(lambda: self.icon_file(tray, service), "icon file")
        self.plant_links(private, app.pid)
        own = os.path.join(self.home, "own")
        os.makedirs(own, mode=0o700)
        self.plant_links(own, app.pid)
        page.run("own", on_icon("organizer", "await icon.setTempDirPath(%s);" % json.dumps(own)))
        wait_until(lambda: (self.icon_file(tray, service) or "").startswith(own + "/"),
                   "icon file in the page's folder")
        written = self.icon_file(tray, service)
        self.assertFalse(os.path.islink(written))
        self.assertEqual(png_size(written), (2, 2))
        page.run("back", on_icon("organizer", "await icon.setTempDirPath('');"))
        wait_until(lambda: (self.icon_file(tray, service) or "").startswith(private + "/"),
                   "icon file in the private folder")
        self.assertFalse(os.path.islink(self.icon_file(tray, service)))
        self.assert_victim_kept()


class NoBusTest(TrayTest):
    def test_without_a_session_bus_making_an_icon_fails_clearly_and_the_program_goes_on(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.bus.folder, "none")
        app, page = self.start()
        error = page.error("make", make_icon(id="organizer"))
        self.assertTrue(error.startswith("no session bus for the tray icon: "), error)
        self.assertEqual(page.run("after", "return await Q.invoke('plugin:app|name');"),
                         "Quorvane Organizer")
        self.assertIsNone(page.run("none", "return await Q.tray.TrayIcon.getById('organizer');"))
        self.assertEqual(app.close(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
