#!/usr/bin/python3
"""The demo's page (out/web) in headless Chromium, driven through chromedriver as a person
would: it loads from a plain static server, the start-up question is clicked, the sound is
the player's own, frames match the native recorder's, keys work, missing data is survived.

Usage: page_test.py URL WEB_DIR NATIVE_DIR OUT_DIR [WORD...]
  URL         where scripts/serve-web serves out/web (http://127.0.0.1:PORT/)
  WEB_DIR     out/web itself (copied without its data for the missing-data check)
  NATIVE_DIR  a native build with xmrender, quillo-record and data/ (build/normal)
  OUT_DIR     where screenshots and frames are left (out/test)
  WORD        runs only the checks whose names hold one of the words
Prints one line per check and closes with "N passed, N failed"; exit 1 on any failure.
"""
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import numpy
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HASH_FRAMES = 524288  # more than two lengths of the two-second ring
MEAN_LIMIT = 6.0  # per channel, against the native frame
FAR_OFF = 64
FAR_SHARE_LIMIT = 0.01
# Generous: the machine may be busy with other builds; progress is what is waited for.
SLOW = 180


def browser(autoplay, flags=(), phone=False):
    """Headless Chromium drawing WebGL with SwiftShader. Without autoplay the page may only
    play sound after a person's click, as in an ordinary browser. A phone is a 390x844
    portrait screen at device scale 3 with touch."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    flags = ["--headless=new", "--no-sandbox", "--use-gl=angle", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--window-size=900,700",
             # Containers often give /dev/shm only a few megabytes.
             "--disable-dev-shm-usage"] + list(flags)
    if phone:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": 390, "height": 844, "pixelRatio": 3, "touch": True}})
    if autoplay:
        flags.append("--autoplay-policy=no-user-gesture-required")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def state(driver):
    return driver.execute_script("return window.quilloState || null")


def wait_for(driver, what, condition, limit=SLOW):
    """Polls the page's state until condition(state) holds; fails naming what it waited for."""
    deadline = time.time() + limit
    current = None
    while time.time() < deadline:
        current = state(driver)
        if current and condition(current):
            return current
        time.sleep(0.1)
    raise AssertionError(f"waited {limit} s for {what}; the page's state: {current}")


def hold_key(driver, key, seconds, until=None):
    """Holds key down as a person does (the demo reads its key table once per frame), for
    seconds or until until(state) holds, whichever comes first."""
    actions = ActionChains(driver)
    actions.key_down(key).perform()
    deadline = time.time() + seconds
    try:
        while time.time() < deadline:
            if until and until(state(driver)):
                break
            time.sleep(0.05)
    finally:
        ActionChains(driver).key_up(key).perform()


def tap(driver, element):
    """A finger's tap at the middle of element, as touch events (which also click)."""
    box = driver.execute_script("var r = arguments[0].getBoundingClientRect();"
                                "return [r.left + r.width / 2, r.top + r.height / 2];", element)
    point = {"x": box[0], "y": box[1]}
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def wait_element(driver, selector, limit=SLOW):
    deadline = time.time() + limit
    while True:
        found = driver.find_elements(By.CSS_SELECTOR, selector)
        if found and found[0].is_displayed():
            return found[0]
        assert time.time() < deadline, f"waited {limit} s for {selector} on the page"
        time.sleep(0.1)


def note(driver):
    return driver.execute_script(
        "var n = document.getElementById('quillo-note'); return n.hidden ? '' : n.textContent")


def console(driver):
    return [(entry["level"], entry["message"]) for entry in driver.get_log("browser")]


def rgb_of_png(png_bytes):
    """A PNG's pixels as a height x width x 3 array, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", "png:-"], input=png_bytes,
                          capture_output=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png_bytes,
                         capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(height, width, 3)


def native_frame(native_dir, frame, data_dir, out_path):
    subprocess.run([os.path.join(native_dir, "quillo-record"), out_path, "--frame", str(frame),
                    "--data", data_dir], check=True, capture_output=True)
    with open(out_path, "rb") as f:
        return rgb_of_png(f.read())


def compare_frames(name, web, native):
    assert web.shape == native.shape, f"{name}: page {web.shape} against native {native.shape}"
    difference = numpy.abs(web.astype(numpy.int16) - native.astype(numpy.int16))
    mean = difference.mean()
    far = (difference.max(axis=2) > FAR_OFF).mean()
    print(f"  {name}: mean abs difference {mean:.2f} per channel, {far * 100:.3f} % of pixels "
          f"off by more than {FAR_OFF}")
    assert mean <= MEAN_LIMIT, f"{name}: mean difference {mean:.2f} > {MEAN_LIMIT}"
    assert far <= FAR_SHARE_LIMIT, f"{name}: {far * 100:.2f} % of pixels far off"


def canvas_pixels(driver, out_path):
    canvas = driver.find_element(By.CSS_SELECTOR, "#quillo-screen canvas:not([hidden])")
    png = canvas.screenshot_as_png
    with open(out_path, "wb") as f:
        f.write(png)
    return rgb_of_png(png)


def fnv1a(data):
    h = 2166136261
    for byte in data:
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


def wav_data(path):
    """The bytes of a WAV file's data chunk."""
    with open(path, "rb") as f:
        riff = f.read()
    at = 12
    while at + 8 <= len(riff):
        kind, size = riff[at:at + 4], struct.unpack("<I", riff[at + 4:at + 8])[0]
        if kind == b"data":
            return riff[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path} has no data chunk")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Link:
    """One slow link shared by every response of a server: bytes leave at rate per second in
    all, as over a visitor's connection; each request's start and end are logged."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.free_at = 0.0  # when the link has sent everything queued so far
        self.started = time.time()
        self.requests = []  # (seconds since the server started, path)
        self.finished = []  # (seconds since the server started, path) once all was sent

    def send(self, source, target):
        while True:
            chunk = source.read(8192)
            if not chunk:
                return
            with self.lock:
                now = time.time()
                self.free_at = max(self.free_at, now) + len(chunk) / self.rate
                delay = self.free_at - now
            time.sleep(delay)
            target.write(chunk)


class SlowHandler(QuietHandler):
    def __init__(self, *args, link, **kwargs):
        self.link = link
        super().__init__(*args, **kwargs)

    def send_head(self):
        self.link.requests.append((time.time() - self.link.started, self.path))
        return super().send_head()

    def copyfile(self, source, outputfile):
        self.link.send(source, outputfile)
        self.link.finished.append((time.time() - self.link.started, self.path))


class EncodingHandler(QuietHandler):
    """Sends .gz files as many servers do: as gzip-encoded content, which the browser inflates
    before the page sees it."""

    def end_headers(self):
        if self.path.split("?")[0].endswith(".gz"):
            self.send_header("Content-Encoding", "gzip")
        super().end_headers()


def serve(folder, rate=None, gz_encoded=False):
    """A plain static server (no special headers) on 127.0.0.1 for a folder; with rate, its
    responses share a link of that many bytes per second (server.link)."""
    if gz_encoded:
        link = None
        handler = functools.partial(EncodingHandler, directory=folder)
    elif rate:
        link = Link(rate)
        handler = functools.partial(SlowHandler, directory=folder, link=link)
    else:
        link = None
        handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.link = link
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Checks:
    def __init__(self, url, native_dir, out_dir):
        self.url = url.rstrip("/") + "/"
        self.native_dir = native_dir
        self.out_dir = out_dir
        self.data_dir = os.path.join(native_dir, "data")

    def loads_without_console_errors(self):
        """From a plain static server the page isolates itself, runs, and logs no error."""
        driver = browser(autoplay=True)
        try:
            started = time.time()
            driver.get(self.url + "?answer=no")
            wait_for(driver, "the first frame", lambda s: s["frame"] >= 1)
            print(f"  first frame {time.time() - started:.2f} s after the page was asked for")
            wait_for(driver, "30 frames", lambda s: s["frame"] >= 30)
            assert driver.execute_script("return window.crossOriginIsolated"), "not isolated"
            errors = [m for level, m in console(driver) if level == "SEVERE"]
            assert not errors, f"console errors: {errors}"
            driver.save_screenshot(os.path.join(self.out_dir, "web-page.png"))
        finally:
            driver.quit()

    def clicked_no_plays_the_song(self):
        """Answering No with a click starts the sound in a browser that needs a gesture; the
        first frames played are xmrender's, the tab hidden for 5 s in the middle of them."""
        wav = os.path.join(self.out_dir, "web-xmrender-12s.wav")
        subprocess.run([os.path.join(self.native_dir, "xmrender"),
                        os.path.join(self.data_dir, "ZidiDizev.XM"), wav, "--seconds", "12", "--rules", "demo"],
                       check=True, capture_output=True)
        expected = fnv1a(wav_data(wav)[:HASH_FRAMES * 4])
        driver = browser(autoplay=False)
        try:
            driver.get(self.url + f"?hashFrames={HASH_FRAMES}")
            deadline = time.time() + SLOW
            while not driver.find_elements(By.ID, "quillo-no"):
                assert time.time() < deadline, "no start-up question on the page"
                time.sleep(0.1)
            question = driver.find_element(By.CSS_SELECTOR, ".quillo-box").text
            assert "Fullscreen" in question, f"the question reads {question!r}"
            driver.find_element(By.ID, "quillo-no").click()
            playing = wait_for(driver, "sound", lambda s: s["audioFrames"] > 0)
            assert playing["audioRate"] == 44100, f"audioRate {playing['audioRate']}"
            wait_for(driver, "a second of sound", lambda s: s["audioFrames"] >= 44100)
            driver.execute_script(
                "window.visibility = [];"
                "document.addEventListener('visibilitychange', function () {"
                "  var s = window.quilloState;"
                "  window.visibility.push([document.hidden, s.frame, s.audioFrames,"
                "                         performance.now()]); });")
            page = driver.current_window_handle
            driver.switch_to.new_window("tab")
            time.sleep(5)
            driver.close()
            driver.switch_to.window(page)
            seen = wait_for(driver, "the tab shown again",
                            lambda s: len(driver.execute_script("return window.visibility"))
                            >= 2, limit=30)
            changes = driver.execute_script("return window.visibility")
            (hidden, frame0, audio0, t0), (shown, frame1, audio1, t1) = changes[:2]
            print(f"  hidden {(t1 - t0) / 1000:.1f} s: frames {frame0} -> {frame1}, "
                  f"sound frames {audio0} -> {audio1}")
            assert hidden and not shown, f"visibility changes {changes}"
            assert t1 - t0 >= 4500, f"hidden only {t1 - t0:.0f} ms"
            assert frame1 <= frame0 + 1, f"{frame1 - frame0} frames drawn while hidden"
            assert audio1 >= audio0 + 3 * 44100, "the sound stopped while the tab was hidden"
            assert audio1 < HASH_FRAMES, "the hidden stretch ended after the hashed frames"
            assert seen["running"]
            done = wait_for(driver, "the hash", lambda s: s["audioHash"] is not None)
            print(f"  hash of the first {HASH_FRAMES} frames {done['audioHash']:#010x}, "
                  f"xmrender's {expected:#010x}")
            assert done["audioHash"] == expected, "the page played other samples than xmrender"
            errors = [m for level, m in console(driver) if level == "SEVERE"]
            assert not errors, f"console errors: {errors}"
        finally:
            driver.quit()

    def frame_200_matches_the_recorder(self):
        """Frame 200 of the page against quillo-record's frame 200 (Mesa)."""
        native = native_frame(self.native_dir, 200, self.data_dir,
                              os.path.join(self.out_dir, "web-native-200.png"))
        driver = browser(autoplay=True)
        try:
            driver.get(self.url + "?answer=no&stopAt=200")
            shown = wait_for(driver, "frame 200", lambda s: s["frame"] >= 200)
            assert shown["frame"] == 200, f"stopAt=200 went on to frame {shown['frame']}"
            print(f"  {shown['msPerFrame']:.1f} ms per frame "
                  f"({1000 / max(shown['msPerFrame'], 1e-3):.1f} fps) at 640x480")
            time.sleep(0.5)
            web = canvas_pixels(driver, os.path.join(self.out_dir, "web-page-200.png"))
            assert state(driver)["frame"] == 200, "frames went on after stopAt"
            compare_frames("frame 200", web, native)
        finally:
            driver.quit()

    def f1_then_escape(self):
        """F1 re-creates the canvas at 512x384 and it draws on; holding Escape ends the demo:
        no more frames and no more sound."""
        driver = browser(autoplay=True)
        try:
            driver.get(self.url + "?answer=no")
            wait_for(driver, "10 frames", lambda s: s["frame"] >= 10)
            tabs = len(driver.window_handles)
            # Listens after the page's own handler: F1 must reach it with its default (the
            # browser's help) already cancelled.
            driver.execute_script(
                "window.addEventListener('keydown', function (event) {"
                "  if (event.code == 'F1') window.f1Cancelled = event.defaultPrevented; });")
            hold_key(driver, Keys.F1, 0.3)
            # Full screen may be refused here; the demo then asks whether to use a window.
            deadline = time.time() + 10
            while time.time() < deadline and state(driver)["width"] != 512:
                yes = driver.find_elements(By.ID, "quillo-yes")
                if yes:
                    yes[0].click()
                time.sleep(0.1)
            after = wait_for(driver, "a 512x384 canvas",
                             lambda s: s["width"] == 512 and s["height"] == 384)
            canvas = driver.execute_script(
                "var c = document.querySelector('#quillo-screen canvas:not([hidden])');"
                "return c ? [c.width, c.height] : null;")
            assert canvas == [512, 384], f"the canvas is {canvas}"
            wait_for(driver, "frames on the new canvas", lambda s: s["frame"] >= after["frame"] + 10)
            assert len(driver.window_handles) == tabs, "F1 opened the browser's help"
            assert driver.execute_script("return window.f1Cancelled") is True, \
                "F1 kept its browser action"
            wait_for(driver, "sound", lambda s: s["audioFrames"] > 0)
            hold_key(driver, Keys.ESCAPE, 5, until=lambda s: not s["running"])
            ended = wait_for(driver, "the demo's end", lambda s: not s["running"], limit=30)
            time.sleep(2)
            later = state(driver)
            print(f"  ended at frame {ended['frame']}, sound frame {ended['audioFrames']}")
            assert later["frame"] == ended["frame"], "frames drawn after Escape"
            assert later["audioFrames"] == ended["audioFrames"], "sound played after Escape"
            errors = [m for level, m in console(driver) if level == "SEVERE"]
            assert not errors, f"console errors: {errors}"
        finally:
            driver.quit()

    def fullscreen_refused_asks_its_own_question(self):
        """?answer=yes without a click: the browser refuses full screen, so the demo asks its
        own fallback question (Windows-1252 text decoded), and No to it ends the demo."""
        driver = browser(autoplay=True)
        try:
            driver.get(self.url + "?answer=yes")
            deadline = time.time() + SLOW
            while not driver.find_elements(By.CSS_SELECTOR, ".quillo-box p"):
                assert time.time() < deadline, "no fallback question on the page"
                time.sleep(0.1)
            text = driver.find_element(By.CSS_SELECTOR, ".quillo-box p").text
            assert text == "Beh on peut en plein \u00e9cran. On se met en fen\u00eatre ?", \
                f"the fallback question reads {text!r}"
            driver.find_element(By.ID, "quillo-no").click()
            deadline = time.time() + SLOW
            while not driver.find_elements(By.ID, "quillo-ok"):
                assert time.time() < deadline, "no closing box after No"
                time.sleep(0.1)
            closing = driver.find_element(By.CSS_SELECTOR, ".quillo-box p").text
            assert closing == "Bon, on ferme.", f"the closing box reads {closing!r}"
            driver.find_element(By.ID, "quillo-ok").click()
            ended = wait_for(driver, "the demo's end", lambda s: not s["running"])
            assert ended["frame"] == 0, f"{ended['frame']} frames drawn without a window"
        finally:
            driver.quit()

    def missing_data_runs_untextured(self, web_dir):
        """Without the packed data the page draws the untextured demo and says the song could
        not be loaded, never a blank page."""
        native = native_frame(self.native_dir, 60, os.path.join(self.out_dir, "no-such-data"),
                              os.path.join(self.out_dir, "web-native-60-untextured.png"))
        folder = tempfile.mkdtemp(prefix="quillo-web-nodata-")
        try:
            for name in os.listdir(web_dir):
                if name != "quillo-data.tar.gz":
                    shutil.copy(os.path.join(web_dir, name), folder)
            server = serve(folder)
            driver = browser(autoplay=True)
            try:
                driver.get(f"http://127.0.0.1:{server.server_address[1]}/?answer=no&stopAt=60")
                wait_for(driver, "frame 60", lambda s: s["frame"] >= 60)
                time.sleep(0.5)
                web = canvas_pixels(driver, os.path.join(self.out_dir, "web-page-60-nodata.png"))
                lines = [m for _, m in console(driver)]
                assert any("Error loading song" in m for m in lines), f"console: {lines}"
                compare_frames("untextured frame 60", web, native)
            finally:
                driver.quit()
                server.shutdown()
        finally:
            shutil.rmtree(folder)

    def phone(self):
        """On a phone (portrait, touch, no keyboard) a tap answers No and starts the sound;
        the canvas fits the screen with 4:3 kept; the F1 and Escape buttons stay reachable
        beside it and stand in for the keys."""
        driver = browser(autoplay=False, phone=True)
        try:
            driver.get(self.url)
            tap(driver, wait_element(driver, "#quillo-no"))
            wait_for(driver, "10 frames", lambda s: s["frame"] >= 10)
            wait_for(driver, "sound after the tap", lambda s: s["audioFrames"] > 0, limit=30)
            self.check_phone_layout(driver, (640, 480))
            driver.save_screenshot(os.path.join(self.out_dir, "web-phone.png"))
            tap(driver, driver.find_element(By.CSS_SELECTOR, 'button[data-key="F1"]'))
            # Full screen may be refused here; the demo then asks whether to use a window.
            deadline = time.time() + 20
            while time.time() < deadline and state(driver)["width"] != 512:
                yes = driver.find_elements(By.ID, "quillo-yes")
                if yes:
                    tap(driver, yes[0])
                time.sleep(0.2)
            after = wait_for(driver, "a 512x384 canvas",
                             lambda s: s["width"] == 512 and s["height"] == 384, limit=10)
            wait_for(driver, "frames on the new canvas", lambda s: s["frame"] >= after["frame"] + 5)
            self.check_phone_layout(driver, (512, 384))
            tap(driver, driver.find_element(By.CSS_SELECTOR, 'button[data-key="Escape"]'))
            ended = wait_for(driver, "the demo's end", lambda s: not s["running"], limit=30)
            print(f"  F1 gave 512x384 at frame {after['frame']}, Escape ended it at frame "
                  f"{ended['frame']}")
            errors = [m for level, m in console(driver) if level == "SEVERE"]
            assert not errors, f"console errors: {errors}"
        finally:
            driver.quit()

    def check_phone_layout(self, driver, size):
        layout = driver.execute_script("""
            var box = function (e) {
              var r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
            var canvas = document.querySelector('#quillo-screen canvas:not([hidden])');
            // The picture inside the canvas's box: all of it, or (full screen) its contained
            // part.
            var picture = box(canvas);
            if (getComputedStyle(canvas).objectFit == 'contain') {
              var w = picture[2] - picture[0], h = picture[3] - picture[1];
              var scale = Math.min(w / canvas.width, h / canvas.height);
              var x = picture[0] + (w - canvas.width * scale) / 2;
              var y = picture[1] + (h - canvas.height * scale) / 2;
              picture = [x, y, x + canvas.width * scale, y + canvas.height * scale];
            }
            var keys = Array.prototype.map.call(
              document.querySelectorAll('#quillo-keys button'), function (b) {
                var r = b.getBoundingClientRect();
                var top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                return [b.dataset.key, box(b), top === b]; });
            return {width: innerWidth, height: innerHeight, canvas: picture,
                    drawing: [canvas.width, canvas.height], keys: keys,
                    fullscreen: !!document.fullscreenElement};""")
        width, height = layout["width"], layout["height"]
        left, top, right, bottom = layout["canvas"]
        print(f"  {size[0]}x{size[1]} on a {width}x{height} screen: shown at "
              f"{right - left:.1f}x{bottom - top:.1f} ({left:.1f}, {top:.1f})"
              f"{' in full screen' if layout['fullscreen'] else ''}")
        assert layout["drawing"] == list(size), f"drawing size {layout['drawing']}"
        assert left >= -0.5 and top >= -0.5 and right <= width + 0.5 and bottom <= height + 0.5, \
            f"the canvas {layout['canvas']} leaves the {width}x{height} screen"
        assert abs((right - left) / (bottom - top) - 4 / 3) < 0.01, "4:3 not kept"
        assert right - left >= min(width, height * 4 / 3) - 1, "the canvas does not fill the screen"
        assert sorted(k[0] for k in layout["keys"]) == ["Escape", "F1"], layout["keys"]
        for key, (kl, kt, kr, kb), on_top in layout["keys"]:
            assert kr > kl and kb > kt, f"the {key} button is not shown"
            assert kl >= 0 and kt >= 0 and kr <= width and kb <= height, f"{key} off the screen"
            assert on_top, f"something covers the {key} button"
            assert kb <= top or kt >= bottom or kr <= left or kl >= right, \
                f"the {key} button covers the picture"

    def sound_waits_for_a_gesture(self):
        """A shared ?answer=no link in a browser that wants a gesture first: silent until the
        first click anywhere on the page, then the song plays."""
        driver = browser(autoplay=False)
        try:
            driver.get(self.url + "?answer=no")
            wait_for(driver, "30 frames", lambda s: s["frame"] >= 30)
            time.sleep(1)
            silent = state(driver)
            assert silent["audioFrames"] == 0, f"sound without a gesture: {silent}"
            ActionChains(driver).move_to_element(
                driver.find_element(By.CSS_SELECTOR, "#quillo-screen canvas:not([hidden])")
            ).click().perform()
            playing = wait_for(driver, "sound after the click", lambda s: s["audioFrames"] > 0,
                               limit=30)
            print(f"  silent for {silent['frame']} frames; sound after the click at frame "
                  f"{playing['frame']}")
            assert "sound" not in note(driver), f"the note says {note(driver)!r}"
        finally:
            driver.quit()

    def lines_for_what_cannot_run(self, web_dir):
        """Without WebGL, and opened from a file, the page says why on a line of its own."""
        driver = browser(autoplay=True, flags=["--disable-3d-apis"])
        try:
            driver.get(self.url + "?answer=no")
            wait_element(driver, ".quillo-box")  # the demo's own failure box
            text = note(driver)
            assert "WebGL" in text, f"without WebGL the note says {text!r}"
        finally:
            driver.quit()
        driver = browser(autoplay=True)
        try:
            driver.get("file://" + os.path.abspath(os.path.join(web_dir, "index.html")))
            time.sleep(1)
            text = note(driver)
            assert "web server" in text and "scripts/serve-web" in text, \
                f"from a file the note says {text!r}"
            assert state(driver) is None, "the program started from a file"
        finally:
            driver.quit()

    def data_sent_gzip_encoded(self, web_dir):
        """A server that sends the gzipped data with Content-Encoding: gzip: the browser has
        inflated it already, and the page must not inflate it again."""
        server = serve(web_dir, gz_encoded=True)
        driver = browser(autoplay=True)
        try:
            driver.get(f"http://127.0.0.1:{server.server_address[1]}/?answer=no")
            wait_for(driver, "10 frames", lambda s: s["frame"] >= 10)
            lines = [m for _, m in console(driver)]
            assert not any("no data" in m or "Error loading song" in m for m in lines), \
                f"console: {lines}"
        finally:
            driver.quit()
            server.shutdown()

    def slow_link(self, web_dir):
        """At 200 KiB/s: a progress bar counts the script, wasm and data bytes, and the data is
        asked for while the wasm still arrives."""
        names = ["quillo.js", "quillo.wasm", "quillo-data.tar.gz"]
        total = sum(os.path.getsize(os.path.join(web_dir, name)) for name in names)
        server = serve(web_dir, rate=200 * 1024)
        driver = browser(autoplay=True)
        try:
            started = time.time()
            driver.get(f"http://127.0.0.1:{server.server_address[1]}/?answer=no")
            bars = []
            while time.time() < started + SLOW:
                bar, current = driver.execute_script(
                    "var b = document.getElementById('quillo-progress');"
                    "return [b ? [b.hidden, b.position >= 0 ? b.value : -1, b.max] : null,"
                    "        window.quilloState || null];")
                if current and current["frame"] >= 1:
                    break
                if bar:
                    bars.append(bar)
                time.sleep(0.1)
            first = time.time() - started
            assert current and current["frame"] >= 1, "no first frame"
            print(f"  first frame at 200 KiB/s {first:.1f} s after the page was asked for")
            shown = [b for b in bars if not b[0] and 0 < b[1] < b[2]]
            assert shown, f"no progress shown while loading: {bars[-5:]}"
            assert max(b[2] for b in shown) == total, f"max {shown[-1][2]}, the files {total}"
            assert len({b[1] for b in shown}) >= 5, "the bar hardly moved"
            assert bar[0], "the bar is still shown at the first frame"
            asked = {path: t for t, path in reversed(server.link.requests)}
            arrived = {path: t for t, path in reversed(server.link.finished)}
            print(f"  wasm asked for at {asked['/quillo.wasm']:.2f} s, arrived at "
                  f"{arrived['/quillo.wasm']:.2f} s; data asked for at "
                  f"{asked['/quillo-data.tar.gz']:.2f} s")
            assert asked["/quillo-data.tar.gz"] < arrived["/quillo.wasm"], \
                "the data was asked for only after the wasm had arrived"
        finally:
            driver.quit()
            server.shutdown()


def run_checks(label, runs):
    """Runs each (name, check) in turn, prints PASS or FAIL with its time, then the
    'LABEL: N passed, M failed' line scripts/test counts; the exit status."""
    passed = failed = 0
    for name, run in runs:
        started = time.time()
        try:
            run()
            passed += 1
            print(f"PASS {name} ({time.time() - started:.1f} s)", flush=True)
        except Exception:  # one failing check must not hide the others
            failed += 1
            traceback.print_exc()
            print(f"FAIL {name} ({time.time() - started:.1f} s)", flush=True)
    print(f"{label}: {passed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    url, web_dir, native_dir, out_dir = sys.argv[1:5]
    words = sys.argv[5:]
    os.makedirs(out_dir, exist_ok=True)
    checks = Checks(url, native_dir, out_dir)
    runs = [
        ("page loads without console errors", checks.loads_without_console_errors),
        ("clicking No plays the song bit-exact, also hidden", checks.clicked_no_plays_the_song),
        ("frame 200 matches quillo-record's", checks.frame_200_matches_the_recorder),
        ("F1 gives 512x384, Escape ends it", checks.f1_then_escape),
        ("full screen refused: the fallback question", checks.fullscreen_refused_asks_its_own_question),
        ("missing data: untextured, the song's error line",
         lambda: checks.missing_data_runs_untextured(web_dir)),
        ("phone: tap No, canvas fits, F1 and Escape buttons", checks.phone),
        ("no autoplay: silent until a click, then the song", checks.sound_waits_for_a_gesture),
        ("no WebGL, or from a file: a line says why",
         lambda: checks.lines_for_what_cannot_run(web_dir)),
        ("data sent with Content-Encoding: gzip",
         lambda: checks.data_sent_gzip_encoded(web_dir)),
        ("slow link: progress bar, data asked for with the wasm",
         lambda: checks.slow_link(web_dir)),
    ]
    return run_checks("web", [(name, run) for name, run in runs
                              if not words or any(word in name for word in words)])


if __name__ == "__main__":
    sys.exit(main())
