"""Images made by the program's own page through the real bridge: files and
bytes in PNG, JPEG and ICO read back as exactly the RGBA bytes the toolkit's
image library gives (computed here by the system Python's own bindings, with
the library's own pixel loop), images from RGBA and empty ones, bad input and
its error texts, and images that go with the page that made them."""

import base64
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from qv import SYSTEM_PYTHON, Display, RemoteServer, run_plan

# Writes the fixtures into a folder and prints, for each, its bytes and the
# RGBA that gdk-pixbuf's own decode of the file gives, read pixel by pixel.
FIXTURES = r"""
import base64, json, os, random, sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib

folder = sys.argv[1]
rng = random.Random(14)

def noise(width, height, alpha):
    n = 4 if alpha else 3
    data = bytes(rng.randrange(256) for _ in range(width * height * n))
    return GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(data), GdkPixbuf.Colorspace.RGB,
                                           alpha, 8, width, height, width * n)

def rgba(pixbuf):
    data, n, stride = pixbuf.get_pixels(), pixbuf.get_n_channels(), pixbuf.get_rowstride()
    out = bytearray()
    for y in range(pixbuf.get_height()):
        for x in range(pixbuf.get_width()):
            at = y * stride + x * n
            out += data[at:at + 3]
            out.append(data[at + 3] if pixbuf.get_has_alpha() else 255)
    return bytes(out)

made = {}
for name, kind, pixbuf in [("alpha.png", "png", noise(5, 3, True)),
                           ("opaque.png", "png", noise(4, 4, False)),
                           ("photo.jpg", "jpeg", noise(8, 6, False)),
                           ("icon.ico", "ico", noise(16, 16, True)),
                           ("noise.png", "png", noise(64, 64, True))]:
    path = os.path.join(folder, name)
    pixbuf.savev(path, kind, [], [])
    loaded = GdkPixbuf.Pixbuf.new_from_file(path)
    with open(path, "rb") as f:
        encoded = f.read()
    made[name] = {"path": path, "width": loaded.get_width(), "height": loaded.get_height(),
                  "rgba": base64.b64encode(rgba(loaded)).decode(),
                  "file": base64.b64encode(encoded).decode()}
print(json.dumps(made))
"""

READ_BACK = """
const img = await %s;
const size = await img.size();
const rgba = await img.rgba();
await img.close();
return {rid: img.rid, size, rgba: Array.from(rgba), isBytes: rgba instanceof Uint8Array};
"""

# Turns the plan's base64 text into the page's own bytes.
BYTES = "Uint8Array.from(atob(%s), (c) => c.charCodeAt(0))"


def png_header(width, height):
    """The start of a PNG that says it is width × height: its header and the
    first two rows, a few hundred bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(width * 4) for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)))


def b64(data):
    return base64.b64encode(data).decode()


def setUpModule():
    global display, folder, fixtures
    display = Display().__enter__()
    folder = tempfile.mkdtemp(prefix="quorvane-images-")
    out = subprocess.run([SYSTEM_PYTHON, "-c", FIXTURES, folder], check=True, capture_output=True,
                         text=True, timeout=60).stdout
    fixtures = json.loads(out)


def tearDownModule():
    display.__exit__(None, None, None)
    shutil.rmtree(folder, ignore_errors=True)


class ImagesTest(unittest.TestCase):
    def run_steps(self, steps):
        with RemoteServer() as server:
            results, status = run_plan(steps, display, server)
        self.assertEqual(status, 0)
        return results

    def test_fixtures_read_back_as_the_library_decodes_them(self):
        steps = []
        for name, fixture in fixtures.items():
            path, data = json.dumps(fixture["path"]), json.dumps(fixture["file"])
            steps += [
                {"id": name + " path", "js": READ_BACK % f"Q.image.fromPath({path})"},
                {"id": name + " bytes", "js": READ_BACK % f"Q.image.fromBytes({BYTES % data})"},
                {"id": name + " buffer",
                 "js": READ_BACK % f"Q.image.fromBytes(({BYTES % data}).buffer)"},
                {"id": name + " list",
                 "js": READ_BACK % f"Q.image.fromBytes(Array.from({BYTES % data}))"},
            ]
        results = self.run_steps(steps)
        for name, fixture in fixtures.items():
            expected = list(base64.b64decode(fixture["rgba"]))
            for road in ("path", "bytes", "buffer", "list"):
                with self.subTest(fixture=name, road=road):
                    outcome = results[f"{name} {road}"]
                    self.assertIn("ok", outcome, outcome)
                    value = outcome["ok"]
                    self.assertEqual(value["size"],
                                     {"width": fixture["width"], "height": fixture["height"]})
                    self.assertTrue(value["isBytes"])
                    self.assertEqual(value["rgba"], expected)
        ids = [results[f"{name} {road}"]["ok"]["rid"] for name in fixtures
               for road in ("path", "bytes", "buffer", "list")]
        self.assertEqual(len(set(ids)), len(ids), "every image gets an id of its own")

    def test_images_from_rgba_and_empty_ones(self):
        results = self.run_steps([
            {"id": "empty", "js": READ_BACK % "Q.image.new(3, 2)"},
            {"id": "given", "js": READ_BACK % "Q.image.new(1, 2, new Uint8Array([1,2,3,4,250,251,252,253]))"},
            {"id": "list", "js": READ_BACK % "Q.image.new(1, 1, [9, 8, 7, 0])"},
            {"id": "raw size", "cmd": "plugin:image|new", "args": {"width": 2, "height": 1}},
            # 1 MiB of pixels: the base64 goes as the request body and comes
            # back through the reply ticket; every byte must survive both.
            {"id": "large", "js": """
const rgba = new Uint8Array(512 * 512 * 4);
for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 7 + (i >> 11)) & 255;
const img = await Q.image.new(512, 512, rgba);
const back = await img.rgba();
let same = back.length === rgba.length;
for (let i = 0; same && i < rgba.length; i++) same = back[i] === rgba[i];
return {same, length: back.length, size: await img.size()};
"""},
        ])
        self.assertEqual(results["empty"]["ok"]["rgba"], [0] * 24)
        self.assertEqual(results["empty"]["ok"]["size"], {"width": 3, "height": 2})
        self.assertEqual(results["given"]["ok"]["rgba"], [1, 2, 3, 4, 250, 251, 252, 253])
        self.assertEqual(results["list"]["ok"]["rgba"], [9, 8, 7, 0])
        self.assertIsInstance(results["raw size"]["ok"], int, "creating answers the id alone")
        self.assertEqual(results["large"]["ok"],
                         {"same": True, "length": 512 * 512 * 4,
                          "size": {"width": 512, "height": 512}})

    def test_bad_input_gets_a_clear_error(self):
        noise = base64.b64decode(fixtures["noise.png"]["file"])
        photo = base64.b64decode(fixtures["photo.jpg"]["file"])
        text_file = os.path.join(folder, "notes.txt")
        with open(text_file, "w") as f:
            f.write("not a picture\n")
        missing = os.path.join(folder, "missing.png")
        new, from_bytes, from_path = "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path"
        table = [
            (new, {"width": 0, "height": 4}, "the width must be at least 1 pixel, not 0"),
            (new, {"width": 4, "height": -2}, "the height must be at least 1 pixel, not -2"),
            (new, {"width": 16385, "height": 1},
             "a 16385 × 1 image is over the limit of 16384 pixels a side"),
            (new, {"width": 2 ** 40, "height": 1},
             "a 1099511627776 × 1 image is over the limit of 16384 pixels a side"),
            (new, {"width": 16384, "height": 16384},
             "a 16384 × 16384 image is over the limit of 256 MiB of RGBA data"),
            (new, {"height": 4}, "invalid args `width` for command `plugin:image|new`: "
                                 "command plugin:image|new missing required key width"),
            (new, {"width": 1.5, "height": 4}, "invalid args `width` for command "
                                               "`plugin:image|new`: invalid value: 1.5, expected "
                                               "an integer from 1 to 16384"),
            (new, {"width": 2, "height": 2, "rgba": b64(bytes(12))},
             "the RGBA data is 12 bytes; a 2 × 2 image needs 16"),
            (new, {"width": 1, "height": 1, "rgba": [0, 0, 256, 0]},
             "the bytes must be numbers from 0 to 255; item 2 is 256"),
            (new, {"width": 1, "height": 1, "rgba": "AAAA!AA="},
             "the bytes are not valid base64: character 4 is \"!\""),
            (new, {"width": 1, "height": 1, "rgba": True},
             "the bytes: invalid type: boolean, expected a base64 string or a list of numbers "
             "from 0 to 255"),
            (from_bytes, {"bytes": ""}, "the image data is empty"),
            (from_bytes, {"bytes": []}, "the image data is empty"),
            (from_bytes, {"bytes": b64(b"hello, world")},
             "the image data is in no image format this machine can read"),
            (from_bytes, {"bytes": b64(noise[:len(noise) // 2])},
             "the image data is damaged or cut short: it ends before its last row"),
            (from_bytes, {"bytes": b64(png_header(20000, 20000))},
             "a 20000 × 20000 image is over the limit of 16384 pixels a side"),
            (from_bytes, {"bytes": b64(png_header(9000, 9000))},
             "a 9000 × 9000 image is over the limit of 256 MiB of RGBA data"),
            (from_bytes, {}, "invalid args `bytes` for command `plugin:image|from_bytes`: "
                             "command plugin:image|from_bytes missing required key bytes"),
            (from_path, {"path": missing},
             f"cannot read the image file {missing}: No such file or directory (os error 2)"),
            (from_path, {"path": folder},
             f"cannot read the image file {folder}: Is a directory (os error 21)"),
            (from_path, {"path": text_file},
             f"the image file {text_file} is in no image format this machine can read"),
            ("plugin:image|size", {"rid": 999999}, "resource 999999 does not exist"),
            ("plugin:image|rgba", {"rid": 999999}, "resource 999999 does not exist"),
            ("plugin:resources|close", {"rid": 999999}, "resource 999999 does not exist"),
        ]
        # Cut short inside the library's own parsing: its words follow ours.
        prefixed = [
            (from_bytes, {"bytes": b64(noise[:20])}, "the image data is damaged or cut short: "),
            (from_bytes, {"bytes": b64(photo[:len(photo) // 2])},
             "the image data is damaged or cut short: "),
        ]
        steps = [{"id": str(i), "cmd": cmd, "args": args}
                 for i, (cmd, args, _) in enumerate(table + prefixed)]
        steps.append({"id": "closed", "js": """
const img = await Q.image.new(1, 1);
await img.close();
const errors = [];
for (const call of [() => img.size(), () => img.rgba(), () => img.close()]) {
  errors.push(await call().then(() => "answered", (e) => e));
}
return {rid: img.rid, errors};
"""})
        results = self.run_steps(steps)
        for i, (cmd, args, error) in enumerate(table):
            with self.subTest(cmd=cmd, args=str(args)[:80]):
                self.assertEqual(results[str(i)].get("err"), error, results[str(i)])
        for i, (cmd, args, lead) in enumerate(prefixed, len(table)):
            with self.subTest(cmd=cmd, args=str(args)[:80]):
                self.assertTrue(str(results[str(i)].get("err")).startswith(lead), results[str(i)])
        closed = results["closed"]["ok"]
        self.assertEqual(closed["errors"], [f"resource {closed['rid']} has been closed"] * 3)

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_an_unreadable_file_is_refused_with_its_error(self):
        locked = os.path.join(folder, "locked.png")
        shutil.copy(fixtures["alpha.png"]["path"], locked)
        os.chmod(locked, 0)
        results = self.run_steps([{"id": "locked", "cmd": "plugin:image|from_path",
                                   "args": {"path": locked}}])
        self.assertEqual(results["locked"].get("err"),
                         f"cannot read the image file {locked}: Permission denied (os error 13)")

    def test_a_reload_drops_what_the_page_made(self):
        # The first run of the plan makes an image, tells the server its id
        # and reloads; the second asks for that id and for one it makes anew.
        remembered = {}

        def remember(handler):
            query = handler.path.split("?", 1)[1] if "?" in handler.path else ""
            if query:
                remembered["rid"] = int(query)
            return 200, "application/json", json.dumps(remembered.get("rid"))

        step = {"id": "cycle", "js": """
const base = String(await Q.invoke("get_server_url")).replace(/\\/$/, "");
const rid = await (await fetch(base + "/rid", {cache: "no-store"})).json();
if (rid === null) {
  const img = await Q.image.new(2, 2);
  await fetch(base + "/rid?" + img.rid, {cache: "no-store"});
  location.reload();
  await new Promise(() => {});
}
const fresh = await Q.image.new(2, 2);
const old = await Q.invoke("plugin:image|size", {rid}).then(() => "answered", (e) => e);
return {rid, old, fresh: fresh.rid, freshSize: await fresh.size()};
"""}
        with RemoteServer() as server:
            server.pages["/rid"] = remember
            results, status = run_plan([step], display, server)
        self.assertEqual(status, 0)
        outcome = results["cycle"]["ok"]
        self.assertEqual(outcome["old"], f"resource {outcome['rid']} has been closed")
        self.assertGreater(outcome["fresh"], outcome["rid"], "ids are never reused")
        self.assertEqual(outcome["freshSize"], {"width": 2, "height": 2})


if __name__ == "__main__":
    unittest.main()
