#!/usr/bin/python3
"""The page's figures in headless Chromium (SwiftShader): time from asking for the page to
its first frame with ?answer=no (first visit, which installs the service worker and reloads,
and a second visit; the first visit both in a browser that is already running, as a person's
is, and in one just started, whose own start-up it then includes), the first visit over a
200 KiB/s link, frames per second at 640x480 over a stretch of the demo, and the gzipped
size of the script, its worker and the wasm.
Usage: bench/web-page.py [WEB_DIR] [SECONDS]   (default out/web from scripts/build-web, 20)
Goals: first frame under 1 s, at least 30 fps, at most 400 KB gzipped."""
import gzip
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the tests' folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_test import browser, serve, state, wait_for  # noqa: E402


def first_frame_seconds(driver, url):
    started = time.time()
    driver.get(url)
    while True:
        current = state(driver)
        if current and current["frame"] >= 1:
            return time.time() - started
        if time.time() - started > 120:
            raise SystemExit("no first frame within 120 s")
        time.sleep(0.01)


def main():
    web_dir = sys.argv[1] if len(sys.argv) > 1 else "out/web"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    code = b"".join(open(os.path.join(web_dir, name), "rb").read()
                    for name in ("quillo.js", "quillo.worker.js", "quillo.wasm"))
    packed = len(gzip.compress(code, 9))
    print(f"script + worker + wasm: {len(code) / 1024:.0f} KiB, gzipped {packed / 1024:.0f} KiB"
          f" ({packed / 1000:.0f} KB; goal at most 400 KB)")
    server = serve(web_dir)
    url = f"http://127.0.0.1:{server.server_address[1]}/?answer=no"
    driver = browser(autoplay=True)
    try:
        started = first_frame_seconds(driver, url)
    finally:
        driver.quit()
    # A new profile (no service worker yet) in a browser that has already drawn a WebGL page.
    driver = browser(autoplay=True)
    try:
        driver.get("data:text/html,<canvas id=c></canvas><script>"
                   "document.getElementById('c').getContext('webgl').clear(16384)</script>")
        time.sleep(1)
        first = first_frame_seconds(driver, url)
        again = first_frame_seconds(driver, url)
        print(f"page asked for -> first frame (goal under 1 s): first visit {first:.2f} s "
              f"(service worker installed, one reload), next visit {again:.2f} s; first visit "
              f"in a just-started browser {started:.2f} s")
        wait_for(driver, "30 frames", lambda s: s["frame"] >= 30)
        begin, t0 = state(driver)["frame"], time.time()
        time.sleep(seconds)
        end, t1 = state(driver)["frame"], time.time()
        rate = (end - begin) / (t1 - t0)
        print(f"640x480: {rate:.1f} fps, {1000 / rate if rate else 0:.1f} ms per frame over "
              f"{end - begin} frames (goal at least 30 fps); the page's own mean "
              f"{state(driver)['msPerFrame']:.1f} ms")
    finally:
        driver.quit()
        server.shutdown()
    # Everything the page downloads shares one slow link, as on a visitor's connection.
    slow = serve(web_dir, rate=200 * 1024)
    driver = browser(autoplay=True)
    try:
        took = first_frame_seconds(driver, f"http://127.0.0.1:{slow.server_address[1]}/?answer=no")
        print(f"page asked for -> first frame over a 200 KiB/s link (first visit): {took:.1f} s")
    finally:
        driver.quit()
        slow.shutdown()


if __name__ == "__main__":
    main()
