"""What a page of the application may use as in a browser: an MP4 video
(H.264 and AAC) that plays, and the Storage API. The real program under Xvfb
against a loopback server; the video is made on the fly with GStreamer."""

import os
import shutil
import subprocess
import tempfile
import unittest

from qv import PRODUCT, Display, Program, RemoteServer, Reports


def setUpModule():
    global display, clip
    display = Display().__enter__()
    folder = tempfile.mkdtemp(prefix="quorvane-clip-")
    try:
        path = os.path.join(folder, "clip.mp4")
        # Two seconds of test picture and tone, H.264 and AAC, its index first
        # (the page plays it as it arrives).
        subprocess.run(
            ["gst-launch-1.0", "-q", "-e",
             "videotestsrc", "num-buffers=60", "!", "video/x-raw,width=320,height=240,framerate=30/1",
             "!", "x264enc", "!", "mp4mux", "name=mux", "faststart=true", "!",
             "filesink", f"location={path}",
             "audiotestsrc", "num-buffers=90", "!", "audioconvert", "!", "avenc_aac", "!", "mux."],
            check=True, capture_output=True, timeout=120)
        with open(path, "rb") as f:
            clip = f.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def tearDownModule():
    display.__exit__(None, None, None)


def page(script):
    return f"""<!DOCTYPE html><html><body><script>
const report = (o) => fetch('/report', {{method: 'POST', body: JSON.stringify(o)}});
(async () => {{ {script} }})().catch((e) => report({{error: e.name + ': ' + e.message}}));
</script></body></html>"""


PLAY = """
const video = document.createElement('video');
// Muted, as a page that starts a video by itself must have it (a browser
// lets one play with sound only after a click).
video.muted = true;
video.src = '/clip.mp4';
document.body.append(video);
await video.play();
const started = video.currentTime;
await new Promise((resolve) => {
  const check = () => video.currentTime > started + 0.3 ? resolve() : setTimeout(check, 50);
  check();
});
// The sound too: the engine decodes the file's AAC track as audio.
const sound = await new OfflineAudioContext(1, 44100, 44100).decodeAudioData(
    await (await fetch('/clip.mp4')).arrayBuffer());
report({playing: true, width: video.videoWidth, audioTracks: video.audioTracks.length,
        soundSeconds: Math.round(sound.duration * 10) / 10,
        canPlay: video.canPlayType('video/mp4; codecs="avc1.42E01E, mp4a.40.2"')});
"""

STORAGE = """
const estimate = await navigator.storage.estimate();
const persist = await navigator.storage.persist();
const persisted = await navigator.storage.persisted();
report({usage: typeof estimate.usage, quota: estimate.quota > 0, persist: typeof persist,
        persisted: persisted === persist});
"""


class PageFeaturesTest(unittest.TestCase):
    def run_page(self, script, what):
        with RemoteServer() as server:
            server.pages["/"] = page(script)
            server.pages["/clip.mp4"] = (200, "video/mp4", clip)
            with Program(PRODUCT, display, server.url) as app:
                report = Reports(server, describe=app.describe).until(lambda r: True, what, 60)
                self.assertEqual(app.close(), 0)
                return report

    def test_an_mp4_video_plays(self):
        self.assertEqual(self.run_page(PLAY, "the video playing"),
                         {"playing": True, "width": 320, "audioTracks": 1, "soundSeconds": 2.1,
                          "canPlay": "probably"})

    def test_the_storage_api_answers(self):
        self.assertEqual(self.run_page(STORAGE, "the Storage API"),
                         {"usage": "number", "quota": True, "persist": "boolean",
                          "persisted": True})


if __name__ == "__main__":
    unittest.main()
