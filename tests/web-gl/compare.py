#!/usr/bin/python3
"""Frame N of the scene through the GL layer in headless Chromium against the same frame
from OSMesa. Usage: compare.py BUILD_DIR FRAME generated|untextured|textures [WxH] [--save DIR].
Prints the differences, ms per frame and draw calls; exit 1 when the frame is off by more
than a mean of 6 per channel or more than 1 % of its pixels differ by more than 64."""
import base64
import os
import subprocess
import sys
import time

import numpy
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.dont_write_bytecode = True  # no __pycache__ left in the tests' folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from page_test import serve  # noqa: E402  the page tests' plain static server

MEAN_LIMIT = 6.0
FAR_OFF = 64
FAR_SHARE_LIMIT = 0.01


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--use-gl=angle", "--use-angle=swiftshader",
                 "--enable-unsafe-swiftshader", "--window-size=800,600"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def web_frame(folder, frame, mode, size):
    server = serve(folder)
    driver = browser()
    try:
        port = server.server_address[1]
        driver.get(f"http://127.0.0.1:{port}/page.html?frame={frame}&mode={mode}&size={size}")
        deadline = time.time() + 300
        result = None
        while time.time() < deadline:
            result = driver.execute_script("return window.glFrame || null")
            if result:
                break
            time.sleep(0.5)
        for entry in driver.get_log("browser"):
            print("console:", entry["message"])
        if not result or "error" in result:
            sys.exit(f"no frame from the page: {result}")
        width, height = result["width"], result["height"]
        encoded = driver.execute_script(
            "var p = window.glFrame.pixels, n = arguments[0], s = '';"
            "var bytes = HEAPU8.subarray(p, p + n);"
            "for (var i = 0; i < n; i += 65536)"
            "  s += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(n, i + 65536)));"
            "return btoa(s);", width * height * 4)
        rgba = numpy.frombuffer(base64.b64decode(encoded), numpy.uint8)
        # WebGL reads bottom row first.
        image = rgba.reshape(height, width, 4)[::-1, :, :3]
        return image, result["msPerFrame"], result["callMsPerFrame"], result["drawCalls"]
    finally:
        driver.quit()
        server.shutdown()


def write_ppm(path, image):
    with open(path, "wb") as out:
        out.write(b"P6 %d %d 255\n" % (image.shape[1], image.shape[0]))
        out.write(numpy.ascontiguousarray(image).tobytes())


def main():
    args = sys.argv[1:]
    save = None
    if "--save" in args:
        save = args[args.index("--save") + 1]
        del args[args.index("--save"):args.index("--save") + 2]
    folder, frame, mode = args[0], int(args[1]), args[2]
    size = args[3] if len(args) > 3 else "640x480"
    width, height = (int(v) for v in size.split("x"))
    reference_path = os.path.join(folder, f"native-{frame}-{mode}-{size}.rgb")
    native_mode = os.path.join(folder, "textures") if mode == "textures" else mode
    web_mode = "/textures" if mode == "textures" else mode
    subprocess.run([os.path.join(folder, "native_frame"), str(frame), native_mode, size, reference_path],
                   check=True)
    native = numpy.fromfile(reference_path, numpy.uint8).reshape(height, width, 3)
    web, ms, call_ms, draws = web_frame(folder, frame, web_mode, size)
    difference = numpy.abs(native.astype(numpy.int16) - web.astype(numpy.int16))
    mean = difference.mean()
    far = (difference.max(axis=2) > FAR_OFF).mean()
    print(f"frame {frame} {mode} {size}: mean abs difference {mean:.3f} per channel, "
          f"{far * 100:.3f} % of pixels off by more than {FAR_OFF}, "
          f"{ms:.2f} ms per frame ({1000 / ms if ms else 0:.1f} fps), {call_ms:.2f} ms of it in "
          f"the scene's and the layer's calls, {draws} draw calls")
    if save:
        os.makedirs(save, exist_ok=True)
        write_ppm(os.path.join(save, "native.ppm"), native)
        write_ppm(os.path.join(save, "web.ppm"), web)
        write_ppm(os.path.join(save, "diff.ppm"), numpy.minimum(difference * 4, 255).astype(numpy.uint8))
    return 0 if mean <= MEAN_LIMIT and far <= FAR_SHARE_LIMIT else 1


if __name__ == "__main__":
    sys.exit(main())
