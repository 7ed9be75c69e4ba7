"""Spelling in the page's text fields, as a person meets it: a misspelled word
is underlined on the screen (read back from the X server's pixels) and the
first correction of its context menu, chosen with the keyboard, replaces it.
The real program under Xvfb against a loopback server, in a desktop whose
language has no dictionary (the C locale), so English is checked."""

import time
import unittest

from qv import PRODUCT, Display, Program, RemoteServer, Reports, patience


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


# A text field whose words the page can place: it reports its text and where
# each word is on the page, at each change.
PAGE = """<!DOCTYPE html><html><body style="margin: 0">
<div id=text contenteditable spellcheck=true
     style="position: absolute; left: 40px; top: 40px; width: 800px; font: 32px sans-serif;
            color: black; background: white; padding: 8px; outline: none"></div>
<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const text = document.getElementById('text');
function words() {
  const found = {};
  const node = text.firstChild;
  if (!node || node.nodeType !== Node.TEXT_NODE) return found;
  for (const match of node.data.matchAll(/\\S+/g)) {
    const range = document.createRange();
    range.setStart(node, match.index);
    range.setEnd(node, match.index + match[0].length);
    const box = range.getBoundingClientRect();
    found[match[0]] = [box.left, box.top, box.width, box.height];
  }
  return found;
}
text.addEventListener('input', () => report({text: text.textContent.replace(/\\u00a0/g, ' '),
                                              words: words()}));
text.focus();
report({ready: true});
</script></body></html>"""


def is_red(pixel):
    r, g, b = pixel
    return r > 160 and g < 110 and b < 110


class SpellingTest(unittest.TestCase):
    def test_a_misspelled_word_is_underlined_and_corrected_from_its_menu(self):
        with RemoteServer() as server:
            server.pages["/"] = PAGE
            env = {"LANG": "C.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None}
            with Program(PRODUCT, display, server.url, env=env) as app:
                window = app.main_window()
                reports = Reports(server, describe=app.describe)
                reports.until(lambda r: r.get("ready"), "the page")
                display.type(window, "The quikc ")
                typed = reports.until(lambda r: r.get("text") == "The quikc ", "the typing")
                reports.pending.clear()  # the text as it was typed, letter by letter
                left, top = display.window_origin(window)

                def red_under(word):
                    x, y, width, height = typed["words"][word]
                    # From the word's baseline down to a little below its box.
                    box = (left + int(x), top + int(y + height * 0.6), int(width), int(height * 0.6))
                    return sum(1 for row in display.pixels(*box) for p in row if is_red(p))

                deadline = time.monotonic() + patience()
                while red_under("quikc") < 5 and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertGreaterEqual(red_under("quikc"), 5, "no underline under the misspelled word")
                self.assertEqual(red_under("The"), 0, "a word spelled right is underlined")

                # Right-click the word, then Down and Enter: its first correction.
                x, y, width, height = typed["words"]["quikc"]
                display.run("xdotool", "mousemove", "--sync", str(left + int(x + width / 2)),
                            str(top + int(y + height / 2)))
                display.run("xdotool", "click", "3")
                deadline = time.monotonic() + patience()
                while not display.menus_shown() and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertTrue(display.menus_shown(), "no context menu")
                display.run("xdotool", "key", "Down", "Return")
                corrected = reports.until(lambda r: "text" in r, "the correction")
                self.assertEqual(corrected["text"].strip(), "The quick")
                self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
