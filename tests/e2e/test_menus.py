"""Native menus for real: a menu bar above the page and a context menu, seen
through the X server, clicked and typed at with xdotool; what the page hears
comes back to the loopback server.

The harness page runs one step that never ends: it fetches code from
/command, runs it, and posts the outcome to /report, so that each test acts
in the page between its clicks. Menu actions and key presses the page sees
are posted to /report as well."""

import queue
import unittest

from qv import HARNESS, TITLE, Display, Program, RemoteServer, Reports, wait_until

COMMAND_LOOP = r"""
const base = String(await Q.invoke("get_server_url")).replace(/\/$/, "");
const report = (o) => fetch(base + "/report", {method: "POST", body: JSON.stringify(o)});
addEventListener("keydown", (e) => report({keydown: e.key}));
window.M = Q.menu;
window.heard = (payload) => report({action: payload});
for (;;) {
  let code = "";
  try {
    code = await (await fetch(base + "/command", {cache: "no-store"})).text();
  } catch (e) {
    continue;
  }
  if (!code) continue;
  let outcome;
  try {
    const value = await new Function("Q", "report", "return (async () => {" + code + "\n})()")(
        Q, report);
    outcome = {ok: value === undefined ? null : value};
  } catch (e) {
    outcome = {err: e instanceof Error ? "Error: " + e.message : e};
  }
  await report({command: outcome});
}
"""


class MenuSession:
    """The harness running the command loop in a window of its own."""

    def __init__(self, test):
        self.test = test
        self.display = test.enterContext(Display())
        self.server = test.enterContext(RemoteServer())
        self.commands = queue.Queue()
        self.server.pages["/command"] = self._next_command
        self.server.plan = [{"id": "loop", "js": COMMAND_LOOP, "wait": False}]
        self.app = test.enterContext(Program(HARNESS, self.display, self.server.url))
        self.window = self.app.main_window()
        self.reports = Reports(self.server, describe=self.app.describe)

    def _next_command(self, handler):
        try:
            code = self.commands.get(timeout=1)
        except queue.Empty:
            code = ""
        return (200, "text/plain; charset=utf-8", code)

    def report(self, match, what, timeout=30, required=True):
        """The first report that `match` accepts (earlier ones wait for later)."""
        return self.reports.until(match, what, timeout, required)

    @property
    def pending(self):
        return self.reports.pending

    def outcome(self, code):
        # A page that goes (a reload) may take a command with it unrun: the
        # command is sent again until a page answers.
        for _ in range(6):
            self.commands.put(code)
            report = self.report(lambda r: "command" in r, "the outcome of " + code, 10,
                                 required=False)
            if report:
                return report["command"]
        self.test.fail(f"no outcome of {code}; {self.app.describe()}")

    def run(self, code):
        """Runs `code` (an async function's body) in the page; its value."""
        outcome = self.outcome(code)
        self.test.assertIn("ok", outcome, f"{code}: {outcome}")
        return outcome["ok"]

    def refused(self, code):
        outcome = self.outcome(code)
        self.test.assertIn("err", outcome, f"{code} should fail")
        return outcome["err"]

    def action(self, item_id, timeout=30):
        return self.report(lambda r: r.get("action", {}).get("id") == item_id,
                           f"the action of {item_id}", timeout)["action"]

    def geometry(self, window):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window))
        box = dict(line.split("=", 1) for line in out.split())
        return int(box["X"]), int(box["Y"]), int(box["WIDTH"]), int(box["HEIGHT"])

    def menus_shown(self):
        return self.display.menus_shown()

    def wait_for(self, condition, what, timeout=20):
        return wait_until(condition, what, timeout, describe=self.app.describe)

    def one_menu_shown(self):
        shown = self.wait_for(lambda: self.menus_shown(), "a menu showing")
        self.test.assertEqual(len(shown), 1, shown)
        return shown[0]

    def click(self, x, y):
        self.display.run("xdotool", "mousemove", "--sync", str(x), str(y))
        self.display.run("xdotool", "click", "1")

    def webview_box(self):
        position = self.run("return await Q.webview.position();")
        size = self.run("return await Q.webview.size();")
        return position["y"], size["height"]


class WindowMenuTest(unittest.TestCase):
    def test_menu_bar_shows_above_the_page_and_its_items_reach_the_page(self):
        s = MenuSession(self)
        top_before, height_before = s.webview_box()
        self.assertEqual(top_before, 0)
        s.run("""
window.bar = await M.Menu.new({items: [
  {text: "File", items: [{id: "open", text: "Open", action: heard}]},
  {text: "View", items: [{kind: "check", id: "wrap", text: "Wrap lines",
                          accelerator: "CmdOrCtrl+Shift+K", action: heard}]},
]});
await bar.setAsWindowMenu();
""")
        top, height = s.wait_for(
            lambda: (lambda box: box if box[0] > 0 else None)(s.webview_box()),
            "the page moving down")
        # The page gives up exactly the bar's height.
        self.assertEqual(height, height_before - top)
        x, y, _, _ = s.geometry(s.window)
        self.assertEqual(s.menus_shown(), [])

        # "File" sits at the bar's left end; its submenu holds one item.
        s.click(x + 15, y + top // 2)
        _, mx, my, mw, mh = s.one_menu_shown()
        self.assertGreaterEqual(my, y + top - 2)
        s.click(mx + mw // 2, my + mh // 2)
        self.assertEqual(s.action("open"),
                         {"rid": s.run("return (await bar.get('open')).rid;"), "id": "open"})
        s.wait_for(lambda: not s.menus_shown(), "the menu closing")

        # The accelerator toggles the check item, and the page never sees it;
        # the next key it does.
        s.display.key(s.window, "ctrl+shift+k")
        self.assertEqual(s.action("wrap")["checked"], True)
        self.assertTrue(s.run("return await (await bar.get('wrap')).isChecked();"))
        s.display.key(s.window, "x")
        keys = s.report(lambda r: r.get("keydown") == "x", "the page seeing x")
        self.assertFalse([r for r in s.pending if str(r.get("keydown")).lower() == "k"],
                         s.pending)
        s.display.key(s.window, "ctrl+shift+k")
        self.assertEqual(s.action("wrap")["checked"], False)
        del keys

        # Another menu replaces the bar; closing it gives the page its height.
        s.run("""
window.other = await M.Menu.new({items: [{text: "Only", items: [{text: "One"}]}]});
await other.setAsWindowMenu();
""")
        self.assertEqual(s.webview_box(), (top, height))
        self.assertIsNone(s.run("return await other.setAsHelpMenu();"))
        self.assertIsNone(s.run("return await other.setAsWindowsMenu();"))
        s.run("await other.close();")
        s.wait_for(lambda: s.webview_box() == (0, height_before), "the bar going away")

    def test_accelerators_are_the_same_keys_in_a_russian_layout(self):
        s = MenuSession(self)
        s.display.set_layouts("ru,us")
        s.run("""
window.bar = await M.Menu.new({items: [
  {text: "View", items: [{kind: "check", id: "wrap", text: "Wrap lines",
                          accelerator: "CmdOrCtrl+Shift+K", action: heard}]},
]});
await bar.setAsWindowMenu();
""")
        s.wait_for(lambda: s.webview_box()[0] > 0, "the bar showing")
        # The key of K (X key code 45, evdev's) types "л" there: with Ctrl and
        # Shift it is the item's, and the page gets no "Л".
        s.display.key(s.window, "ctrl+shift+45")
        self.assertEqual(s.action("wrap")["checked"], True)
        # Without them it is the page's, as the layout types it.
        s.display.key(s.window, "45")
        s.report(lambda r: r.get("keydown") == "л", "the page seeing л")
        self.assertFalse([r for r in s.pending if str(r.get("keydown")).lower() == "л"],
                         s.pending)

    def test_access_keys_and_the_about_dialog(self):
        s = MenuSession(self)
        s.run("""
window.bar = await M.Menu.new({items: [
  {text: "File", items: [{text: "Open"}]},
  {id: "help", text: "&Help", items: [{item: "about"}]},
]});
await bar.setAsWindowMenu();
""")
        s.wait_for(lambda: s.webview_box()[0] > 0, "the bar showing")
        # The page reads its text as it wrote it.
        self.assertEqual(s.run("return await (await bar.get('help')).text();"), "&Help")
        # Alt and the marked letter open that menu, as in native programs.
        x, _, _, _ = s.geometry(s.window)
        s.display.key(s.window, "alt+h")
        _, mx, my, mw, mh = s.one_menu_shown()
        self.assertGreater(mx, x + 20, "the menu of Help, not of File")
        s.click(mx + mw // 2, my + mh // 2)

        # About: the program's name in its title, over the window, with the
        # window's icon (not a broken image).
        about = s.display.find_windows(f"^About {TITLE}$")
        self.assertEqual(len(about), 1, about)
        self.assertEqual(s.display.transient_for(about[0]), s.window)
        icon = s.display.run("xprop", "-id", str(about[0]), "_NET_WM_ICON")
        self.assertIn("Icon (", icon)
        self.assertEqual(icon, s.display.run("xprop", "-id", str(s.window), "_NET_WM_ICON"))
        s.display.key(about[0], "Escape")
        s.wait_for(lambda: not s.display.run("xdotool", "search", "--onlyvisible", "--name",
                                             f"^About {TITLE}$", check=False).strip(),
                   "the About dialog closing")
        # Predefined items act themselves: the page hears nothing.
        self.assertFalse([r for r in s.pending if "action" in r], s.pending)

    def test_the_default_menu_and_the_app_menu(self):
        s = MenuSession(self)
        described = s.run("""
const menu = await M.Menu.default();
await menu.setAsAppMenu();
const subs = await menu.items();
const out = [];
for (const sub of subs) {
  out.push([await sub.text(), (await sub.items()).map((i) => i.kind + ":" + i.id)]);
}
return out;
""")
        self.assertEqual([name for name, _ in described], ["Quorvane Organizer", "Edit", "Window"])
        self.assertEqual(len(described[1][1]), 7)
        s.wait_for(lambda: s.webview_box()[0] > 0, "the app menu showing as the bar")
        # A reload drops everything the page made, and the bar with it.
        s.run("setTimeout(() => location.reload(), 0);")
        s.wait_for(lambda: s.run("return (await Q.webview.position()).y;") == 0,
                   "the bar going with its page")


class ContextMenuTest(unittest.TestCase):
    def test_popup_at_a_point_click_and_live_text(self):
        s = MenuSession(self)
        s.run("""
window.ctx = await M.Menu.new({items: [{id: "hello", text: "Hi", action: heard}]});
await ctx.popup({x: 40, y: 60});
""")
        x, y, _, _ = s.geometry(s.window)
        _, mx, my, mw, mh = s.one_menu_shown()
        # GTK puts the menu's frame (a few pixels of shadow or border) there.
        self.assertLessEqual(abs(mx - (x + 40)), 12)
        self.assertLessEqual(abs(my - (y + 60)), 12)

        # A longer text, set while the menu is open, shows at once: the menu
        # holds more ink (dark pixels of text) where it is drawn.
        menu_window, _, _, width_before, _ = s.one_menu_shown()
        before = s.display.ink(menu_window)
        self.assertGreater(before, 0)
        s.run("await (await ctx.get('hello')).setText('Hello there, this is a much longer text');")
        s.wait_for(lambda: s.display.ink(menu_window) > before * 1.5, "the new text showing")
        # The open menu widens to hold it, rather than cutting it off.
        s.wait_for(lambda: s.one_menu_shown()[3] > width_before + 100, "the menu widening")
        _, mx, my, mw, mh = s.one_menu_shown()
        s.click(mx + mw // 2, my + mh // 2)
        self.assertEqual(s.action("hello")["id"], "hello")
        s.wait_for(lambda: not s.menus_shown(), "the menu closing")

        # At the pointer, once more; a disabled item does nothing.
        s.display.run("xdotool", "mousemove", "--sync", str(x + 300), str(y + 200))
        s.run("await (await ctx.get('hello')).setEnabled(false); await ctx.popup();")
        _, mx, my, mw, mh = s.one_menu_shown()
        self.assertLessEqual(abs(mx - (x + 300)), 12)
        s.click(mx + mw // 2, my + mh // 2)
        s.display.key(s.window, "Escape")
        s.wait_for(lambda: not s.menus_shown(), "the menu closing")
        self.assertFalse([r for r in s.pending if "action" in r], s.pending)
        # GTK was given the pop-up's pointer and time, and had nothing to warn of.
        self.assertEqual(s.app.close(), 0)
        self.assertNotIn("no trigger event", s.app.stderr)

    def test_bad_input_is_refused_with_a_clear_error(self):
        s = MenuSession(self)
        s.run("""
window.t = await M.Menu.new({id: "top"});
window.sub = await M.Submenu.new({id: "sub", text: "Sub"});
window.inner = await M.Submenu.new({id: "inner", text: "Inner"});
await sub.append(inner);
await t.append(sub);
window.img = await Q.image.new(1, 1);
""")
        cases = {
            "await Q.invoke('plugin:menu|new', {kind: 'radio'});":
                'unknown menu item kind "radio"',
            "await t.append(await M.MenuItem.new({id: 'sub', text: 'again'}));":
                'the id "sub" is already used in this menu',
            "await inner.append(sub);": "would make a cycle",
            "await sub.append(sub);": "cannot go inside itself",
            "await t.insert(await M.MenuItem.new({text: 'late'}), 5);":
                "position 5 is past the end",
            "await M.MenuItem.new({text: 'x', accelerator: 'Ctrl+Nope'});":
                'invalid accelerator "Ctrl+Nope"',
            "await M.IconMenuItem.new({text: 'x', icon: t.rid});":
                "is a menu, not an image",
            "await (await M.IconMenuItem.new({text: 'x'})).setIcon(sub);":
                "is a submenu, not an image",
            "await Q.invoke('plugin:menu|append', {rid: img.rid, items: [sub.rid]});":
                "is an image, not a menu",
            "await Q.invoke('plugin:menu|set_as_window_menu', {rid: sub.rid});":
                "is a submenu, not a menu",
        }
        for code, error in cases.items():
            with self.subTest(code=code):
                self.assertIn(error, s.refused(code))
        # An icon item takes an image.
        s.run("await (await M.IconMenuItem.new({text: 'ok', icon: img})).setIcon(null);")


if __name__ == "__main__":
    unittest.main()
