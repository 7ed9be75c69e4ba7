"""A page's <select> opens in the program's own list (the engine's froze on
long ones): the keys move only between options that can be chosen, past
the groups' headings and disabled options, and Return chooses. The real
program under Xvfb against a loopback server."""

import unittest

from qv import PRODUCT, QUIET_GTK, Display, Program, RemoteServer, Reports, wait_until


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


# Rows of the list: Fruit (a heading), Apple, Pear (disabled), Roots (a
# heading), Leek (selected), Beet. After each choice the page selects Leek
# again, which fires no change event.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin: 0; height: 100vh">
<select id="s" style="position: fixed; left: 20px; top: 20px; width: 300px">
  <optgroup label="Fruit">
    <option value="apple">Apple</option>
    <option value="pear" disabled>Pear</option>
  </optgroup>
  <optgroup label="Roots">
    <option value="leek" selected>Leek</option>
    <option value="beet">Beet</option>
  </optgroup>
</select>
<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const s = document.getElementById('s');
s.addEventListener('change', () => {
  const value = s.value;
  s.value = 'leek';
  report({step: 'chosen', value});
});
report({step: 'ready'});
</script></body></html>"""

BELOW = (20, 60, 300, 300)  # where the list comes, under the <select>; blank till then


class OptionListKeysTest(unittest.TestCase):
    ROWS = [
        # name, keys before Return, the value chosen
        ("Down to the next option", ["Down"], "beet"),
        ("Up past a group's heading and a disabled option", ["Up"], "apple"),
        ("Up stops at the first option, never on the first heading", ["Up", "Up"], "apple"),
    ]

    def test_keys_table(self):
        with RemoteServer() as server:
            server.pages["/"] = PAGE
            with Program(PRODUCT, display, server.url, env=QUIET_GTK) as app:
                reports = Reports(server, describe=app.describe)
                reports.step("ready", 60)
                window = app.main_window()
                for name, keys, chosen in self.ROWS:
                    with self.subTest(name):
                        wait_until(lambda: display.ink(window, BELOW) == 0.0,
                                   "no option list on the screen", describe=app.describe)
                        display.run("xdotool", "mousemove", "--window", str(window), "100", "30",
                                    "click", "1")
                        wait_until(lambda: display.ink(window, BELOW) > 0.001,
                                   "the option list on the screen", describe=app.describe)
                        display.key(window, *keys, "Return")
                        self.assertEqual(reports.step("chosen", 30)["value"], chosen)
                self.assertEqual(app.close(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
