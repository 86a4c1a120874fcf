#!/usr/bin/python3
"""The page's threadless build (quillo-st.js, for browsers without shared memory) in headless
Chromium, forced with ?threads=no: its sound output runs as a fiber between the program's
waits, and must still play xmrender's samples bit for bit, also while the tab is hidden (no
animation frames, timers held back), and held Escape must end it.

Usage: threadless_test.py URL NATIVE_DIR OUT_DIR
Prints one line per check and closes with "N passed, N failed"; exit 1 on any failure.
"""
import os
import subprocess
import sys
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import (HASH_FRAMES, run_checks, SLOW, browser, console, fnv1a, hold_key, state, wait_for,
                       wav_data)

HIDDEN_SECONDS = 5


def xmrender_hash(native_dir, out_dir):
    """FNV-1a of the first HASH_FRAMES frames xmrender renders with the demo's rules."""
    xmrender = os.path.join(native_dir, "xmrender")
    usage = subprocess.run([xmrender, "--help"], capture_output=True, text=True)
    rules = ["--rules", "demo"] if "--rules" in usage.stdout + usage.stderr else []
    wav = os.path.join(out_dir, "web-st-xmrender-12s.wav")
    subprocess.run([xmrender, os.path.join(native_dir, "data", "ZidiDizev.XM"), wav,
                    "--seconds", "12"] + rules, check=True, capture_output=True)
    return fnv1a(wav_data(wav)[:HASH_FRAMES * 4])


def hide_tab(driver, seconds):
    """Puts another tab in front for seconds; returns the page's visibility changes as
    [hidden, frame, audioFrames, time] rows."""
    driver.execute_script(
        "window.visibility = [];"
        "document.addEventListener('visibilitychange', function () {"
        "  var s = window.quilloState;"
        "  window.visibility.push([document.hidden, s.frame, s.audioFrames,"
        "                         performance.now()]); });")
    page = driver.current_window_handle
    driver.switch_to.new_window("tab")
    time.sleep(seconds)
    driver.close()
    driver.switch_to.window(page)
    wait_for(driver, "the tab shown again",
             lambda s: len(driver.execute_script("return window.visibility")) >= 2, limit=30)
    return driver.execute_script("return window.visibility")


def threadless_plays_bit_exact_and_ends(url, native_dir, out_dir):
    """?threads=no: the threadless build runs, its first frames played are xmrender's with the
    tab hidden for 5 s among them, and held Escape ends the demo and its sound."""
    expected = xmrender_hash(native_dir, out_dir)
    driver = browser(autoplay=True)
    try:
        driver.get(url + f"?threads=no&answer=no&hashFrames={HASH_FRAMES}")
        wait_for(driver, "sound", lambda s: s["audioFrames"] > 0 and s["frame"] > 0)
        # The page runs its program from a blob; what it fetched says which build it chose.
        scripts = driver.execute_script(
            "return performance.getEntriesByType('resource').map(function (e) { return e.name; })"
            ".filter(function (s) { return /[.](js|wasm)$/.test(s); })")
        assert any(s.endswith("/quillo-st.js") for s in scripts), f"scripts {scripts}"
        assert not any(s.endswith("/quillo.js") for s in scripts), f"scripts {scripts}"
        wait_for(driver, "a second of sound", lambda s: s["audioFrames"] >= 44100)
        changes = hide_tab(driver, HIDDEN_SECONDS)
        (hidden, frame0, audio0, t0), (shown, frame1, audio1, t1) = changes[:2]
        print(f"  hidden {(t1 - t0) / 1000:.1f} s: frames {frame0} -> {frame1}, "
              f"sound frames {audio0} -> {audio1}")
        assert hidden and not shown, f"visibility changes {changes}"
        assert t1 - t0 >= (HIDDEN_SECONDS - 0.5) * 1000, f"hidden only {t1 - t0:.0f} ms"
        assert frame1 <= frame0 + 1, f"{frame1 - frame0} frames drawn while hidden"
        assert audio1 < HASH_FRAMES, "the hidden stretch ended after the hashed frames"
        done = wait_for(driver, "the hash", lambda s: s["audioHash"] is not None)
        print(f"  hash of the first {HASH_FRAMES} frames {done['audioHash']:#010x}, "
              f"xmrender's {expected:#010x}; {done['msPerFrame']:.1f} ms per frame")
        assert done["audioHash"] == expected, "the page played other samples than xmrender"
        hold_key(driver, Keys.ESCAPE, 5, until=lambda s: not s["running"])
        ended = wait_for(driver, "the demo's end", lambda s: not s["running"], limit=30)
        time.sleep(1)
        later = state(driver)
        assert later["frame"] == ended["frame"], "frames drawn after Escape"
        assert later["audioFrames"] == ended["audioFrames"], "sound played after Escape"
        assert driver.find_element(By.ID, "quillo-ended").is_displayed(), "no end note"
        errors = [m for level, m in console(driver) if level == "SEVERE"]
        assert not errors, f"console errors: {errors}"
    finally:
        driver.quit()


def main():
    url, native_dir, out_dir = sys.argv[1:4]
    url = url.rstrip("/") + "/"
    os.makedirs(out_dir, exist_ok=True)
    runs = [("threadless build: bit-exact also hidden, Escape ends it",
             lambda: threadless_plays_bit_exact_and_ends(url, native_dir, out_dir))]
    return run_checks("web threadless", runs)


if __name__ == "__main__":
    sys.exit(main())
