#!/usr/bin/env python3
"""quillo-play live: its sound captured by SDL's disk audio driver against xmrender's
renders of the same song, rules and gain, and its terminal driven through a pseudo-terminal
as a person would use it.

    live.py QUILLO_PLAY XMRENDER MAKE_PLAY_SONGS BUILD_DIR

The disk driver writes what the device played in real time, silence included (before the
first block, while paused, while songs are switched), so every comparison is made after the
leading silence and over the first seconds only.
"""
import fcntl
import glob
import os
import re
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

PLAYER, XMRENDER, MAKE_SONGS, BUILD = sys.argv[1:5]
ARTEFACTS = os.path.join(os.environ.get("QUILLO_ARTEFACTS", os.path.join(BUILD, "artefacts")), "play")
RATE = 44100
FRAME = 4
SECOND = RATE * FRAME
# The first tick of order 1 of seek.xm: 32 rows of 6 ticks of 882 frames (125 BPM).
SEEK_ARRIVAL = 32 * 6 * 882

failures = []


def check(condition, message):
    if condition:
        print("ok:", message)
    else:
        print("FAIL:", message)
        failures.append(message)
    return condition


def render(song, name, *options):
    """xmrender's PCM frames of song (the bytes after the WAV's 44-byte header)."""
    out = os.path.join(ARTEFACTS, name + ".wav")
    subprocess.run([XMRENDER, song, out, *options], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[36:40] == b"data", "not a canonical WAV"
    return data[44:]


def first_sound(data, start=0):
    """Byte offset of the first frame at or after start that is not silent, or len(data)."""
    zero = bytes(FRAME)
    i = start - start % FRAME
    while i < len(data) and data[i:i + FRAME] == zero:
        i += FRAME
    return i


def sound(data):
    return data[first_sound(data):]


def common_prefix(a, b):
    """Length in bytes, whole frames, of the frames a and b share from their start."""
    n = min(len(a), len(b))
    lo, hi = 0, n // FRAME
    while lo < hi:  # the first differing frame, by halves over whole-slice comparisons
        mid = (lo + hi + 1) // 2
        if a[:mid * FRAME] == b[:mid * FRAME]:
            lo = mid
        else:
            hi = mid - 1
    return lo * FRAME


class Player:
    """quillo-play with the disk audio driver; on a pseudo-terminal when tty is set."""

    def __init__(self, name, args, tty=False, term="xterm", lang="C.UTF-8", driver="disk"):
        self.capture = os.path.join(ARTEFACTS, name + ".raw")
        if os.path.exists(self.capture):
            os.remove(self.capture)
        env = dict(os.environ, SDL_AUDIODRIVER=driver, SDL_DISKAUDIOFILE=self.capture,
                   TERM=term, LANG=lang, LC_ALL=lang)
        self.output = bytearray()
        self.master = None
        if tty:
            self.master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 200, 0, 0))
            self.modes_before = termios.tcgetattr(slave)
            self.slave = slave

            def controlling_terminal():
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

            self.process = subprocess.Popen([PLAYER, *args], stdin=slave, stdout=slave, stderr=slave,
                                            env=env, preexec_fn=controlling_terminal)
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()
        else:
            self.process = subprocess.Popen([PLAYER, *args], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                            start_new_session=True)

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk

    def key(self, text):
        os.write(self.master, text.encode())

    def captured(self):
        try:
            with open(self.capture, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def wait_sound(self, seconds, after=0, limit=40):
        """Waits until the capture holds seconds of sound past its leading silence and after."""
        end = time.time() + limit
        while time.time() < end:
            data = self.captured()
            start = first_sound(data)
            if start < len(data) and len(data) >= start + after + int(seconds * SECOND):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.1)
        return False

    def wait_output(self, text, limit=20):
        end = time.time() + limit
        while time.time() < end:
            if text.encode() in bytes(self.output):
                return True
            time.sleep(0.1)
        return False

    def wait(self, limit=30):
        try:
            status = self.process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        if self.master is not None:
            time.sleep(0.2)
            self.reader.join(timeout=1)
        return status

    def stderr(self):
        """The player's own lines: SDL's disk driver announces itself on stderr too."""
        text = self.process.stderr.read().decode(errors="replace") if self.process.stderr else ""
        return "\n".join(line for line in text.splitlines() if not line.startswith("CRITICAL:"))

    def modes_restored(self):
        return termios.tcgetattr(self.slave) == self.modes_before

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)
            os.close(self.slave)


def live_equals_render(name, song, seconds, *options):
    """The first seconds of live sound equal xmrender's render, after the leading silence."""
    reference = sound(render(song, name + "-reference", "--seconds", str(seconds + 2), *options))
    player = Player(name, [*options, song])
    heard = player.wait_sound(seconds)
    player.process.send_signal(signal.SIGTERM)
    status = player.wait()
    captured = sound(player.captured())
    player.close()
    check(heard, f"{name}: {seconds} s of sound captured")
    check(status == 128 + signal.SIGTERM, f"{name}: SIGTERM ends it with {128 + signal.SIGTERM} (got {status})")
    n = seconds * SECOND
    check(len(captured) >= n and captured[:n] == reference[:n],
          f"{name}: the first {seconds} s equal xmrender's render (common {common_prefix(captured, reference) / SECOND:.3f} s)")


def real_song():
    for path in ["/usr/share/games/rafkill/music/song2.xm"] + sorted(glob.glob("/usr/share/games/**/*.xm", recursive=True)):
        if os.path.exists(path):
            return path
    return None


def test_sound(songs):
    song = real_song()
    if check(song is not None, "a module of the test packages is installed"):
        live_equals_render("full-rules", song, 5, "--rules", "full", "--gain", "-4")
    demo = os.path.join(BUILD, "data", "ZidiDizev.XM")
    live_equals_render("demo-rules", demo, 5, "--rules", "demo")


def test_song_list(songs):
    """one.xm, a refused file, two.xm: one line for the refused file, and between the songs
    nothing but silence: all of one.xm's pass, silence, then two.xm's pass from its start."""
    bad = os.path.join(songs, "bad.xm")
    one, two = os.path.join(songs, "one.xm"), os.path.join(songs, "two.xm")
    first = sound(render(one, "one-pass"))
    second = sound(render(two, "two-pass"))
    player = Player("song-list", [one, bad, two])
    status = player.wait(limit=40)
    errors = player.stderr().splitlines()
    captured = sound(player.captured())
    player.close()
    check(status == 0, f"song list: exit 0 after the last song (got {status})")
    check(len(errors) == 1 and bad in errors[0] and "quillo-play" in errors[0],
          f"song list: one line names the refused file: {errors}")
    check(captured.startswith(first), "song list: the capture starts with one.xm's whole pass")
    gap = first_sound(captured, len(first)) - len(first)
    check(gap < 2 * SECOND, f"song list: {gap / SECOND:.3f} s of silence between the songs")
    rest = captured[len(first) + gap:]
    check(rest.startswith(second), "song list: then two.xm's whole pass")
    check(first_sound(rest, len(second)) == len(rest), "song list: then nothing but silence")


def test_pause(songs):
    """Space, 2 s, space: the capture is the render with silence only during the pause."""
    song = os.path.join(songs, "seek.xm")
    reference = sound(render(song, "pause-reference", "--seconds", "12"))
    player = Player("pause", [song], tty=True)
    player.wait_sound(1.5)
    player.key(" ")
    check(player.wait_output("[paused]"), "pause: the status line says paused")
    time.sleep(2)
    player.key(" ")
    size = len(player.captured())
    heard = player.wait_sound(3, after=size - first_sound(player.captured()))
    player.key("q")
    status = player.wait()
    captured = sound(player.captured())
    player.close()
    check(heard and status == 0, f"pause: resumed, q quits with 0 (got {status})")
    k = common_prefix(captured, reference)
    gap = first_sound(captured, k) - k
    check(k >= SECOND, f"pause: the song played {k / SECOND:.3f} s before the pause")
    check(1.5 * SECOND <= gap <= 3 * SECOND, f"pause: {gap / SECOND:.3f} s of silence for a 2 s pause")
    n = 2 * SECOND
    after = captured[k + gap:k + gap + n]
    check(len(after) == n and after == reference[k:k + n], "pause: after it the song goes on where it stopped")


def test_seek(songs):
    """Right arrow: the old order stops, and after a silence the sound is the render from the
    next order's first arrival, with nothing of the old position after it."""
    song = os.path.join(songs, "seek.xm")
    full = render(song, "seek-reference", "--seconds", "12")
    reference = sound(full)
    player = Player("seek", [song], tty=True)
    player.wait_sound(1.5)
    size = len(player.captured())
    player.key("\x1b[C")
    heard = player.wait_sound(3, after=size - first_sound(player.captured()) + SECOND)
    player.key("q")
    status = player.wait()
    captured = sound(player.captured())
    player.close()
    check(heard and status == 0, f"seek: played on after the key, q quits with 0 (got {status})")
    k = common_prefix(captured, reference)
    check(SECOND <= k < SEEK_ARRIVAL * FRAME - first_sound(full),
          f"seek: {k / SECOND:.3f} s of order 0 before the key")
    resumed = first_sound(captured, k)
    n = 2 * SECOND
    expected = full[SEEK_ARRIVAL * FRAME:SEEK_ARRIVAL * FRAME + n]
    check(captured[resumed:resumed + n] == expected,
          "seek: then the render from order 1's first arrival, bit for bit")


def test_terminal(songs):
    one = os.path.join(songs, "one.xm")
    # The status line, q, and the terminal's modes.
    player = Player("status", [one], tty=True)
    shown = player.wait_output("Play Test One") and player.wait_output("order ")
    # A narrower terminal: SIGWINCH, and the next line is cut to its width less one.
    fcntl.ioctl(player.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 40, 0, 0))
    mark = len(player.output)
    # A line already on its way when the size changed may still be the wide one: the lines
    # drawn from then on must settle at the new width, and stay there.
    lines = []
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        time.sleep(0.3)
        drawn = bytes(player.output[mark:]).decode(errors="replace").split("\r")
        lines = [re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", line) for line in drawn if line.strip()]
        if len(lines) >= 3 and all(len(line) <= 39 for line in lines[-3:]):
            break
    check(len(lines) >= 3 and all(len(line) <= 39 for line in lines[-3:]),
          f"terminal: cut to a 40-column terminal after SIGWINCH: {lines[-3:]!r}")
    player.key("q")
    status = player.wait()
    text = bytes(player.output).decode(errors="replace")
    check(shown, "terminal: the status line shows the song's title and position")
    check(status == 0, f"terminal: q quits with 0 (got {status})")
    check(player.modes_restored(), "terminal: modes restored after q")
    check("\x1b[?25h" in text, "terminal: cursor shown again")
    check("\u2588" in text or "\u00b7" in text, "terminal: the level meter in block characters in UTF-8")
    player.close()

    # TERM=dumb in a C locale: no escape sequences, an ASCII meter.
    player = Player("dumb", [one], tty=True, term="dumb", lang="C")
    shown = player.wait_output("Play Test One")
    time.sleep(0.5)
    player.key("q")
    status = player.wait()
    text = bytes(player.output)
    check(shown and status == 0, f"dumb terminal: shown, q quits with 0 (got {status})")
    check(b"\x1b" not in text, "dumb terminal: no escape sequences")
    check(all(b < 0x80 for b in text), "dumb terminal: ASCII only outside a UTF-8 locale")
    player.close()

    # Ctrl-C, SIGTERM and SIGHUP: their exit statuses, the modes restored.
    for name, action, expected in [("ctrl-c", lambda p: p.key("\x03"), 130),
                                   ("sigterm", lambda p: p.process.send_signal(signal.SIGTERM), 143),
                                   ("sighup", lambda p: p.process.send_signal(signal.SIGHUP), 129)]:
        player = Player(name, [one], tty=True)
        player.wait_output("Play Test One")
        action(player)
        status = player.wait()
        check(status == expected, f"{name}: exit {expected} (got {status})")
        check(player.modes_restored(), f"{name}: modes restored")
        player.close()

    # A launch with no file and --hold (the desktop entry's): the message stays until Enter.
    player = Player("hold", ["--hold"], tty=True)
    asked = player.wait_output("press Enter")
    time.sleep(1)
    waiting = player.process.poll() is None
    player.key("\n")
    status = player.wait(limit=10)
    check(asked and waiting, "hold: with no file the terminal stays until Enter")
    check(status == 2, f"hold: then a usage error, 2 (got {status})")
    player.close()


def test_exit_codes(songs):
    bad = os.path.join(songs, "bad.xm")
    one = os.path.join(songs, "one.xm")
    cases = [
        ("no arguments", [], {}, 2),
        ("unknown option", ["--shuffle", one], {}, 2),
        ("bad rules", ["--rules", "fast", one], {}, 2),
        ("gain out of range", ["--gain", "90", one], {}, 2),
        ("help", ["--help"], {}, 0),
        ("version", ["--version"], {}, 0),
        ("only a refused file", [bad], {}, 1),
        ("a missing file", [os.path.join(songs, "missing.xm")], {}, 1),
        ("an unknown device", ["--device", "no such device", one], {}, 1),
        ("no audio device", [one], {"driver": "no-such-driver"}, 1),
    ]
    for name, args, extra, expected in cases:
        player = Player("exit-" + name.replace(" ", "-"), args, **extra)
        status = player.wait(limit=20)
        out = player.process.stdout.read().decode(errors="replace")
        err = player.stderr()
        player.close()
        check(status == expected, f"exit codes: {name}: {expected} (got {status}; {err.strip()!r})")
        if expected != 0:
            check(err.strip() != "" and len(err.strip().splitlines()) <= 3,
                  f"exit codes: {name}: says why on stderr")
        if name == "only a refused file":
            check(err.splitlines()[0] == f"quillo-play: {bad}: not an XM module (no \"Extended Module: \" signature)",
                  f"exit codes: the refused file's line names it and the loader's reason: {err!r}")
        if name == "version":
            check(out.startswith("quillo-play "), "exit codes: --version prints the version")


def main():
    os.makedirs(ARTEFACTS, exist_ok=True)
    songs = os.path.join(ARTEFACTS, "songs")
    os.makedirs(songs, exist_ok=True)
    subprocess.run([MAKE_SONGS, songs], check=True)
    with open(os.path.join(songs, "bad.xm"), "wb") as f:
        f.write(b"This is not a module at all, only some text.\n")
    only = os.environ.get("PLAY_TESTS", "exit_codes terminal song_list pause seek sound").split()
    for name in only:
        print(f"=== {name}")
        globals()["test_" + name](songs)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
