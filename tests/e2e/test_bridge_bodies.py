"""Every kind of request body a page can give fetch or XMLHttpRequest, sent
straight to the bridge from the local start page. The bridge reads a body only
in the form invoke sends it, a string; any other kind gets a refusal, unread.
The engine cannot hand the host a body holding a Blob or a File: reading one
used to end the program (SIGSEGV)."""

import collections
import json
import os
import tempfile
import unittest
import urllib.parse

from qv import HARNESS, Display, Program, RemoteServer

REFUSAL = ("Request body of {} refused: send the arguments as a string (JSON text) with no "
           "Content-Type of your own; Blob, File, FormData, URLSearchParams and binary bodies "
           "are not read")

# body: a JS expression of the body, given T, the JSON text of the row's
# arguments. expect: "written" (the command ran: value null, the file holds
# the content), "refused" (the bridge's refusal), "refused or engine" (the
# bridge's refusal, or the engine's own TypeError before any request).
# raw: the large-string form, the content as the body and the path in the
# query. via: "fetch" or "xhr"; init: more fetch options.
Row = collections.namedtuple("Row", "name body expect raw via init",
                             defaults=(False, "fetch", "{}"))

ROWS = [
    Row("string", "T", "written"),
    Row("ArrayBuffer", "new TextEncoder().encode(T).buffer", "refused"),
    Row("typed array", "new TextEncoder().encode(T)", "refused"),
    Row("DataView", "new DataView(new TextEncoder().encode(T).buffer)", "refused"),
    Row("Blob", "new Blob([T])", "refused"),
    # Blob types are lower case: this one is "text/plain;charset=utf-8".
    Row("Blob typed like a string", "new Blob([T], {type: 'text/plain;charset=UTF-8'})",
        "refused"),
    Row("empty Blob", "new Blob([])", "refused"),
    Row("File", "new File([T], 'args.json', {type: 'application/json'})", "refused"),
    Row("FormData with a Blob",
        "(() => { const f = new FormData(); f.append('args', T);"
        " f.append('blob', new Blob([T]), 'args.json'); return f; })()", "refused"),
    Row("plain FormData", "(() => { const f = new FormData(); f.append('args', T); return f; })()",
        "refused"),
    Row("URLSearchParams", "new URLSearchParams({args: T})", "refused"),
    # The engine does not upload streams (yet); should it start to, the body
    # comes with no Content-Type and the bridge refuses it.
    Row("ReadableStream",
        "new ReadableStream({start(c) { c.enqueue(new TextEncoder().encode(T)); c.close(); }})",
        "refused or engine", init="{duplex: 'half'}"),
    Row("no body at all", "undefined", "refused"),
    Row("string through XMLHttpRequest", "T", "written", via="xhr"),
    Row("Blob through XMLHttpRequest", "new Blob([T])", "refused", via="xhr"),
    Row("large-string form, string", "T", "written", raw=True),
    Row("large-string form, Blob", "new Blob([T])", "refused", raw=True),
]

# Sends one body and answers like invoke: the value, or throws the error text.
SEND = """
const T = %(text)s;
const url = %(url)s;
const body = %(body)s;
const reply = %(via)s === 'xhr'
  ? await new Promise((resolve, reject) => {
      const x = new XMLHttpRequest();
      x.open('POST', url);
      x.onload = () => resolve({status: x.status, text: x.responseText});
      x.onerror = () => reject(new Error('the request failed'));
      x.send(body);
    })
  : await fetch(url, Object.assign({method: 'POST', body, cache: 'no-store'}, %(init)s))
      .then(async (r) => ({status: r.status, text: await r.text()}));
const value = reply.text === '' ? null : JSON.parse(reply.text);
if (reply.status !== 200) throw value;
return value;
"""


def step(index, row, folder):
    path = os.path.join(folder, "row-%d.txt" % index)
    content = "written by the row " + row.name
    if row.raw:
        query = "?raw=content&args=" + urllib.parse.quote(json.dumps({"path": path}), safe="")
        text = content
    else:
        query = ""
        text = json.dumps({"path": path, "content": content})
    js = SEND % {"text": json.dumps(text),
                 "url": json.dumps("quorvane-ipc://localhost/write_text_file" + query),
                 "body": row.body, "via": json.dumps(row.via), "init": row.init}
    return {"id": "row-%d" % index, "js": js}, path, content


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class BridgeBodyTest(unittest.TestCase):
    def answers(self, server, app):
        """Harness outcomes by id up to the end of the plan; fails, saying which
        rows answered and what became of the program, when one never comes."""
        results = {}
        while True:
            try:
                message = server.next_post("/result")
            except TimeoutError:
                self.fail("no answer after %s; the program %s" % (sorted(results), app.describe()))
            if message.get("done"):
                return results
            self.assertIn("id", message, message)
            results[message["id"]] = message

    def test_every_body_kind_gets_an_answer_and_the_program_lives_on(self):
        with RemoteServer() as server, tempfile.TemporaryDirectory() as folder:
            plan, files = [], []
            for index, row in enumerate(ROWS):
                entry, path, content = step(index, row, folder)
                plan.append(entry)
                files.append((path, content))
            string_file, string_content = files[0]
            plan.append({"id": "after", "cmd": "read_text_file", "args": {"path": string_file}})
            plan.append({"id": "address", "cmd": "get_server_url"})
            server.plan = plan
            with Program(HARNESS, display, server.url) as app:
                results = self.answers(server, app)
                status = app.close()

            refusal = REFUSAL.format("write_text_file")
            for index, row in enumerate(ROWS):
                with self.subTest(row.name):
                    outcome = results.get("row-%d" % index)
                    self.assertIsNotNone(outcome, "no answer")
                    path, content = files[index]
                    if row.expect == "written":
                        self.assertEqual(outcome.get("ok", "not ok"), None, outcome)
                        with open(path, encoding="utf-8") as f:
                            self.assertEqual(f.read(), content)
                        continue
                    if row.expect == "refused":
                        self.assertEqual(outcome.get("err"), refusal, outcome)
                    else:
                        self.assertIn("err", outcome, outcome)
                        if outcome["err"] != refusal:
                            self.assertRegex(outcome["err"], r"^Error: .*ReadableStream")
                    self.assertFalse(os.path.exists(path), "the refused command ran")
            self.assertEqual(results["after"].get("ok"), string_content, results["after"])
            self.assertEqual(results["address"].get("ok"), server.url, results["address"])
            self.assertEqual(status, 0, app.stderr[-2000:])


if __name__ == "__main__":
    unittest.main()
