"""Files the user gives the page: the real program under Xvfb, real XDND
drags from another process (the drag-source helper) and a real clipboard
owner (the clipboard-owner helper).

- Files dragged in from another program reach the page under the drop as
  File objects in its one drop event: names, types, sizes, dates and bytes
  (hashed by the page and compared here).
- A page part that accepted no drag (no dragover handled) gets nothing, and
  the page stays.
- A file input dropped on is filled, and fires input and change.
- A drag the page started itself, with a file: list it wrote, gives no file
  to the drop nor to a file input.
- A drop past the bounds (files, bytes) gives the page none of the files.
- An image pasted (an image on the clipboard and no file list) is an
  image.png File in the page's paste event, beside the text flavours.
"""

import hashlib
import os
import struct
import subprocess
import tempfile
import unittest
import urllib.parse
import zlib

from qv import PATIENCE, PRODUCT, Display, DragSource, Program, RemoteServer, Reports, linger

CLIPBOARD_OWNER = os.environ.get("QUORVANE_CLIPBOARD_OWNER", "clipboard-owner")


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


# Zones at fixed places of the page (the window's top left is the screen's):
# one that accepts drops, one that accepts none, a file input, an element of
# the page's own to drag, and a text area to paste into.
PAGE = """<!DOCTYPE html><html><body style="margin:0">
<div id="zone" style="position:fixed;left:0;top:0;width:400px;height:300px;background:#cfc">zone</div>
<div id="plain" style="position:fixed;left:400px;top:0;width:400px;height:300px;background:#fcc">plain</div>
<input id="input" type="file" multiple style="position:fixed;left:800px;top:0;width:400px;height:300px">
<div id="own" draggable="true" style="position:fixed;left:0;top:400px;width:200px;height:100px;background:#99f">own</div>
<textarea id="text" style="position:fixed;left:400px;top:400px;width:400px;height:200px"></textarea>
<script>
const report = (o) => fetch('/report', {method: 'POST', body: JSON.stringify(o)});
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
async function describe(files) {
  const out = [];
  for (const f of files) {
    out.push({name: f.name, type: f.type, size: f.size, lastModified: f.lastModified,
              file: f instanceof File,
              sha256: hex(await crypto.subtle.digest('SHA-256', await f.arrayBuffer()))});
  }
  return out;
}
async function pixels(file) {
  const bitmap = await createImageBitmap(file);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  return {width: bitmap.width, height: bitmap.height,
          sha256: hex(await crypto.subtle.digest('SHA-256', rgba))};
}
// The first dragover each part sees, once per drag.
let seen = {};
addEventListener('dragenter', () => {}, true);
addEventListener('dragover', (e) => {
  const id = e.target.id || 'page';
  if (!seen[id]) { seen[id] = true; report({ctx: 'hover', target: id}); }
}, true);
addEventListener('drop', () => { seen = {}; }, true);
addEventListener('dragend', () => { seen = {}; }, true);
document.getElementById('zone').addEventListener('dragover', (e) => e.preventDefault());
let drops = 0;
for (const id of ['zone', 'plain']) {
  document.getElementById(id).addEventListener('drop', async (e) => {
    e.preventDefault();
    drops++;
    report({ctx: 'drop', target: id, drops, trusted: e.isTrusted, types: [...e.dataTransfer.types],
            files: await describe(e.dataTransfer.files)});
  });
}
const input = document.getElementById('input');
for (const type of ['input', 'change']) {
  input.addEventListener(type, async () => report({ctx: type, files: await describe(input.files)}));
}
document.getElementById('own').addEventListener('dragstart', (e) => {
  seen = {};
  e.dataTransfer.setData('text/uri-list', SECRET);
  e.dataTransfer.setData('text/plain', 'the page\\'s own drag');
});
const text = document.getElementById('text');
text.addEventListener('paste', async (e) => {
  const data = e.clipboardData;
  const files = [...data.files];
  report({ctx: 'paste', types: [...data.types], text: data.getData('text/plain'),
          files: await describe(files),
          image: files.length ? await pixels(files[0]) : null});
});
text.addEventListener('input', () => report({ctx: 'typed', value: text.value}));
report({ctx: 'ready'});
</script></body></html>"""

ZONE, PLAIN, INPUT, OWN, TEXT = (200, 150), (600, 150), (1000, 150), (100, 450), (600, 500)


def png(width, height):
    """An opaque PNG whose pixels all differ, and the SHA-256 of its RGBA."""
    rows, rgba = b"", b""
    for y in range(height):
        row = b"".join(bytes([x * 20 % 256, y * 30 % 256, (x + y) * 7 % 256, 255])
                       for x in range(width))
        rows += b"\0" + row
        rgba += row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return data, hashlib.sha256(rgba).hexdigest()


def expected(path, type_, to_the_second=False):
    """The File a page should see. The engine's own (a file input it fills)
    dates it to the second."""
    with open(path, "rb") as f:
        data = f.read()
    modified = os.stat(path).st_mtime_ns // 1_000_000
    if to_the_second:
        modified -= modified % 1000
    return {"name": os.path.basename(path), "type": type_, "size": len(data),
            "lastModified": modified, "file": True, "sha256": hashlib.sha256(data).hexdigest()}


def uri(path):
    return "file://" + urllib.parse.quote(path)


class FilesInTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.server = RemoteServer().__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.secret = self.file("secret.txt", b"SECRET-%d" % os.getpid())
        self.server.pages["/"] = PAGE.replace("SECRET", repr(uri(self.secret)))
        self.reports = Reports(self.server)

    def file(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def program(self):
        app = Program(PRODUCT, display, self.server.url).__enter__()
        self.addCleanup(app.__exit__, None, None, None)
        self.reports.until(lambda r: r.get("ctx") == "ready", "the page")
        app.main_window()
        return app

    def source(self, *paths):
        source = DragSource(display, "\n".join(uri(p) for p in paths), 1600, 0)
        self.addCleanup(source.close)
        return source

    def hovered(self, target):
        def seen():
            return self.reports.until(lambda r: r.get("ctx") == "hover" and r.get("target") == target,
                                      "hover", timeout=0.05, required=False) is not None
        return seen

    def next(self, ctx):
        return self.reports.until(lambda r: r.get("ctx") == ctx, ctx, timeout=PATIENCE)

    def drag_own_element(self, to, target):
        """A drag that starts in the page itself (its draggable element)."""
        display.run("xdotool", "mousemove", *map(str, OWN))
        display.run("xdotool", "sleep", "0.3")
        display.run("xdotool", "mousedown", "1")
        for step in range(1, 9):
            display.run("xdotool", "mousemove", str(OWN[0] + step * 10), str(OWN[1] - step * 10))
            display.run("xdotool", "sleep", "0.15")
        for step in (60, 40, 20, 0):
            display.run("xdotool", "mousemove", str(to[0] + step), str(to[1] + step // 2))
            display.run("xdotool", "sleep", "0.2")
        linger(display, *to, self.hovered(target))
        display.run("xdotool", "mouseup", "1")

    def test_files_from_another_program(self):
        notes = self.file("notes été.txt", "a few words\nand more\n".encode())
        picture = self.file("picture.png", png(32, 20)[0])
        app = self.program()

        # The page's own drag, naming a file in the list it wrote: no file, to
        # the drop or to the file input.
        self.drag_own_element(ZONE, "zone")
        own = self.next("drop")
        self.assertEqual((own["target"], own["drops"], own["files"]), ("zone", 1, []), own)
        self.drag_own_element(INPUT, "input")

        # Onto the part that accepts drops: one drop, with both files.
        self.source(notes, picture).drag_onto(*ZONE, hovered=self.hovered("zone"))
        drop = self.next("drop")
        self.assertEqual(drop["target"], "zone")
        self.assertEqual(drop["drops"], 2)
        self.assertEqual(drop["types"], ["Files"])
        self.assertEqual(drop["files"], [expected(notes, "text/plain"), expected(picture, "image/png")])

        # Onto a part that accepts none: nothing, and the page stays.
        self.source(notes).drag_onto(*PLAIN, hovered=self.hovered("plain"))

        # Onto the file input: filled, with input and change, as in a browser.
        self.source(picture).drag_onto(*INPUT, hovered=self.hovered("input"))
        filled = [expected(picture, "image/png", to_the_second=True)]
        self.assertEqual(self.next("input")["files"], filled)
        self.assertEqual(self.next("change")["files"], filled)

        # A last drop from another program: the one after, so nothing came
        # between (no second, empty drop; nothing from the drops before).
        self.source(notes).drag_onto(*ZONE, hovered=self.hovered("zone"))
        last = self.next("drop")
        self.assertEqual((last["drops"], last["files"]), (3, [expected(notes, "text/plain")]))
        self.assertEqual(app.close(), 0, app.stderr)
        others = [r for r in self.reports.pending if r.get("ctx") != "hover"]
        self.assertEqual(others, [], "more than the page was given")
        gets = [path for method, path, _ in self.server.requests.queue if method == "GET"]
        self.assertEqual(gets.count("/"), 1, "the page was replaced")

    def test_drops_past_the_bounds_give_nothing(self):
        many = [self.file("f%03d.txt" % i, b"x") for i in range(101)]
        huge = os.path.join(self.folder.name, "huge.bin")
        with open(huge, "wb") as f:
            f.truncate((2 << 30) + 1)  # sparse: nothing is written
        small = self.file("small.txt", b"small")
        app = self.program()
        for paths in (many, [huge, small]):
            self.source(*paths).drag_onto(*ZONE, hovered=self.hovered("zone"))
            drop = self.next("drop")
            self.assertEqual(drop["files"], [], len(paths))
        # Within the bounds again: the files come.
        self.source(*many[:100]).drag_onto(*ZONE, hovered=self.hovered("zone"))
        self.assertEqual(len(self.next("drop")["files"]), 100)
        self.assertEqual(app.close(), 0, app.stderr)

    def paste(self, app, *owner_args):
        owner = subprocess.Popen([CLIPBOARD_OWNER, *owner_args], env={**os.environ, **display.env()},
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(owner.wait)
        self.addCleanup(owner.kill)
        self.assertEqual(owner.stdout.readline().strip(), "ready")
        owner.stdout.close()
        window = str(app.main_window())
        display.run("xdotool", "mousemove", *map(str, TEXT), "click", "1")
        # The page learns of the clipboard's image as it changes hands: a
        # paste before that is the engine's own, without it.
        for _ in range(10):
            display.key(window, "ctrl+v")
            pasted = self.next("paste")
            if pasted["files"]:
                return pasted
        self.fail("the pasted image never reached the page")

    def test_an_image_pasted(self):
        data, rgba = png(24, 16)
        image = self.file("shot.png", data)
        app = self.program()

        alone = self.paste(app, image)
        self.assertEqual([(f["name"], f["type"], f["file"]) for f in alone["files"]],
                         [("image.png", "image/png", True)])
        self.assertEqual(alone["image"], {"width": 24, "height": 16, "sha256": rgba})
        self.assertEqual(alone["types"], ["Files"])

        with_text = self.paste(app, image, "words beside it")
        self.assertEqual(with_text["text"], "words beside it")
        self.assertIn("text/plain", with_text["types"])
        self.assertEqual(with_text["image"], {"width": 24, "height": 16, "sha256": rgba})
        # The text goes where the caret is, as the engine's paste puts it.
        typed = self.next("typed")
        self.assertEqual(typed["value"], "words beside it")
        self.assertEqual(app.close(), 0, app.stderr)


if __name__ == "__main__":
    unittest.main()
