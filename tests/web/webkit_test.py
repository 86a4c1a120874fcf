#!/usr/bin/python3
"""The demo's page in WebKitGTK (Debian's WebKitWebDriver driving its MiniBrowser), where a
page gets no shared memory for threads: the page must pick its threadless build by itself,
run without an error, play xmrender's samples bit for bit, give 512x384 on F1 and end on held
Escape. Run by tests/web/webkit.sh, which provides the X server and a sound device.

Usage: webkit_test.py URL NATIVE_DIR OUT_DIR
Prints one line per check and closes with "N passed, N failed"; exit 1 on any failure.
"""
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import HASH_FRAMES, SLOW, hold_key, run_checks, state, wait_for
from threadless_test import xmrender_hash

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# WebKitWebDriver has no endpoint for the console, so the page's errors are collected by the
# page itself from the moment it runs (uncaught errors, rejections and console.error).
COLLECT_ERRORS = """
if (!window.quilloErrors) {
  window.quilloErrors = [];
  window.addEventListener('error', function (e) { window.quilloErrors.push(String(e.message)); });
  window.addEventListener('unhandledrejection', function (e) {
    window.quilloErrors.push('rejection: ' + String(e.reason)); });
  var original = console.error;
  console.error = function () {
    window.quilloErrors.push(Array.from(arguments).join(' '));
    return original.apply(console, arguments);
  };
}
"""


def browser():
    options = webdriver.WebKitGTKOptions()
    options.binary_location = MINIBROWSER
    options.add_argument("--automation")
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)


def wait_element(driver, element_id):
    deadline = time.time() + SLOW
    while not driver.find_elements(By.ID, element_id):
        assert time.time() < deadline, f"no #{element_id} on the page"
        time.sleep(0.1)
    return driver.find_element(By.ID, element_id)


def page_errors(driver):
    return driver.execute_script("return window.quilloErrors || []")


def threadless_runs_plays_and_answers_keys(url, native_dir, out_dir):
    """No clicked: frames advance on the threadless build, the sound is xmrender's, F1 gives
    512x384, held Escape ends the demo; no error on the page."""
    expected = xmrender_hash(native_dir, out_dir)
    driver = browser()
    try:
        driver.set_window_size(900, 700)
        driver.get(url + f"?hashFrames={HASH_FRAMES}")
        # The page reloads once under its service worker; the question comes after that.
        wait_element(driver, "quillo-no")
        driver.execute_script(COLLECT_ERRORS)
        engine = driver.execute_script(
            "return [window.crossOriginIsolated, typeof SharedArrayBuffer,"
            " performance.getEntriesByType('resource').map(function (e) { return e.name; })"
            ".filter(function (s) { return /[.](js|wasm)$/.test(s); })]")
        print(f"  crossOriginIsolated {engine[0]}, SharedArrayBuffer {engine[1]}, "
              f"scripts {[s.rsplit('/', 1)[-1] for s in engine[2]]}")
        assert any(s.endswith("/quillo-st.js") for s in engine[2]), "not the threadless build"
        wait_element(driver, "quillo-no").click()
        first = wait_for(driver, "frames", lambda s: s["frame"] >= 2)
        wait_for(driver, "more frames", lambda s: s["frame"] >= first["frame"] + 20)
        playing = wait_for(driver, "sound", lambda s: s["audioFrames"] > 0)
        assert playing["audioRate"] == 44100, f"audioRate {playing['audioRate']}"
        done = wait_for(driver, "the hash", lambda s: s["audioHash"] is not None)
        fps = 1000 / max(done["msPerFrame"], 1e-3)
        print(f"  hash of the first {HASH_FRAMES} frames {done['audioHash']:#010x}, "
              f"xmrender's {expected:#010x}; {done['msPerFrame']:.1f} ms per frame "
              f"({fps:.1f} fps) at 640x480")
        assert done["audioHash"] == expected, "the page played other samples than xmrender"

        before = state(driver)
        hold_key(driver, Keys.F1, 0.3)
        # Full screen may be refused here; the demo then asks whether to use a window.
        deadline = time.time() + 20
        while time.time() < deadline and state(driver)["width"] != 512:
            yes = driver.find_elements(By.ID, "quillo-yes")
            if yes:
                yes[0].click()
            time.sleep(0.1)
        after = wait_for(driver, "a 512x384 canvas",
                         lambda s: s["width"] == 512 and s["height"] == 384)
        wait_for(driver, "frames on the new canvas",
                 lambda s: s["frame"] >= max(after["frame"], before["frame"]) + 10)
        # In full screen WebKit's first Escape only leaves full screen, so hold it again
        # if the demo is still running after the first.
        for _ in range(2):
            hold_key(driver, Keys.ESCAPE, 5, until=lambda s: not s["running"])
            if not state(driver)["running"]:
                break
        ended = wait_for(driver, "the demo's end", lambda s: not s["running"], limit=30)
        time.sleep(1)
        later = state(driver)
        print(f"  ended at frame {ended['frame']}, sound frame {ended['audioFrames']}")
        assert later["frame"] == ended["frame"], "frames drawn after Escape"
        assert later["audioFrames"] == ended["audioFrames"], "sound played after Escape"
        errors = page_errors(driver)
        assert not errors, f"errors on the page: {errors}"
    finally:
        driver.quit()


def main():
    url, native_dir, out_dir = sys.argv[1:4]
    url = url.rstrip("/") + "/"
    os.makedirs(out_dir, exist_ok=True)
    runs = [("WebKitGTK: threadless build runs, plays bit-exact, F1 and Escape",
             lambda: threadless_runs_plays_and_answers_keys(url, native_dir, out_dir))]
    return run_checks("web webkit", runs)


if __name__ == "__main__":
    sys.exit(main())
