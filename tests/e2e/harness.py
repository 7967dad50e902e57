"""Drives the real Windows programs of the build under Wine on an Xvfb display, as a person would.

A `Desktop` owns a display (the one in $JICHUAN_TEST_DISPLAY, or an Xvfb it starts itself).
A `Program` is one process of ours under Wine. Windows are read through the system with
the build's window probe; input goes through xdotool as real X events; screenshots through
ImageMagick's `import`.
"""
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCREEN = (1024, 768)


def wine_environment(display):
    env = dict(os.environ)
    env.update({
        # A prefix of one's own may be named, so that two people's tests do not share a desktop.
        "WINEPREFIX": env.get("WINEPREFIX") or str(ROOT / "build" / "wineprefix"),
        "WINEARCH": "win64",
        "WINEDEBUG": env.get("WINEDEBUG", "-all"),
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "DISPLAY": display,
    })
    return env


def message_text(box):
    """The message of a message box: its static text that is not the icon, or None."""
    texts = [child["text"] for child in box["children"] if child["class"].lower() == "static" and child["text"]]
    return texts[0] if texts else None


class Desktop:
    """An X display of 1024 x 768 x 24 with the Wine virtual desktop on it."""

    def __init__(self):
        self._xvfb = None
        self.programs = []
        self.display = os.environ.get("JICHUAN_TEST_DISPLAY")
        if not self.display:
            self._start_xvfb()
        self.env = wine_environment(self.display)
        # Wine's desktop belongs to the display its server was started on: start afresh.
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        # Two Wine processes that start the server at the same moment can hang each other:
        # bring the server and the virtual desktop up first, alone.
        subprocess.run(["wineserver", "-p"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        for program in self.programs:
            program.kill()
        if self._xvfb:
            subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
            self._xvfb.terminate()
            self._xvfb.wait()
            self._xvfb = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- reading the screen through the system -------------------------------------
    def windows(self, probe):
        # A probe started while Wine is still bringing up a new process can stall; ask again.
        for _ in range(5):
            try:
                out = subprocess.run(["wine", str(probe)], env=self.env, capture_output=True, timeout=10)
                break
            except subprocess.TimeoutExpired:
                continue
        else:
            raise AssertionError("the window probe did not answer")
        return [json.loads(line) for line in out.stdout.decode("utf-8", "replace").splitlines() if line.startswith("{")]

    def wait_for_window(self, probe, title=None, timeout=60.0, process_alive=None, active=True, match=None):
        """The first visible top-level window with this title (or that `match` accepts), once
        it is there (and active, so that keys reach it)."""
        match = match or (lambda window: window["text"] == title)
        what = "a window titled %r" % title if title is not None else "the window looked for"
        return wait_until(lambda: self._window_ready(probe, match, active, process_alive, what), timeout,
                          lambda: "%s; the desktop shows %r" % (what, self._titles(probe)))

    def _window_ready(self, probe, match, active, process_alive, what):
        # Active in two probes in a row: a window that has just been activated may still be
        # taking the keyboard focus.
        for _ in range(2 if active else 1):
            found = [w for w in self.windows(probe) if match(w) and (w["focus"] or not active)]
            if not found:
                if process_alive is not None and not process_alive():
                    raise AssertionError("the program ended before %s appeared" % what)
                return None
        return found[0]

    def _titles(self, probe):
        return [(w["text"], w["class"], w["focus"]) for w in self.windows(probe)]

    def wait_until_gone(self, probe, title, timeout=15.0):
        wait_until(lambda: not any(w["text"] == title for w in self.windows(probe)), timeout,
                   lambda: "window %r to go; the desktop shows %r" % (title, self._titles(probe)))

    # --- input as a person gives it -------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "40", text)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "--repeat", str(repeat), str(button))

    def drag(self, start, end, settle, steps=8):
        """Press at start, move there in steps as a hand would, release: a window's own
        move loop starts only once the press has reached it, and follows motion, not jumps.
        `settle` returns once the program has handled the input given so far."""
        self.xdotool("mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
        settle()
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.xdotool("mousemove", "--sync", str(x), str(y))
            settle()
        self.xdotool("mouseup", "1")

    # --- pictures -------------------------------------------------------------------
    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], check=True,
                       env=self.env)
        return path

    @staticmethod
    def pixels(path):
        """All pixels of a screenshot, read once: .at(x, y) gives (r, g, b)."""
        return Pixels(path)

    @staticmethod
    def pixel(path, x, y):
        """(r, g, b) of one pixel of a screenshot."""
        out = subprocess.run(["convert", str(path), "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        return tuple(out[:3])


POLL_SECONDS = 0.05


def wait_until(condition, timeout, describe):
    """The first true value of condition(), asked again every poll until the deadline; at
    the deadline an AssertionError says what was awaited and what describe() sees then."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("waited %.0f s for %s" % (timeout, describe()))
        time.sleep(POLL_SECONDS)


def eventually(check, timeout=15.0):
    """Runs check() until it raises no AssertionError; at the deadline the last one is raised,
    saying what was seen. For states that a paint brings on the screen a little later."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return check()
        except AssertionError as error:
            if time.monotonic() >= deadline:
                raise AssertionError("still after %.0f s: %s" % (timeout, error)) from None
        time.sleep(POLL_SECONDS)


class Pixels:
    """The pixels of one screenshot."""

    def __init__(self, path):
        data = Path(path).read_bytes()
        # The PNG header holds the size: width and height after the IHDR tag.
        self.width = int.from_bytes(data[16:20], "big")
        self.height = int.from_bytes(data[20:24], "big")
        self.rgb = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True).stdout

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def region(self, left, top, width, height):
        """(x, y, (r, g, b)) of every pixel of a rectangle."""
        return [(x, y, self.at(x, y)) for y in range(top, top + height) for x in range(left, left + width)]


class Program:
    """One Windows program of the build, started under Wine on a desktop."""

    def __init__(self, desktop, exe, *args, cwd=None):
        self.desktop = desktop
        self.process = subprocess.Popen(["wine", str(exe), *args], env=desktop.env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.programs.append(self)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30.0):
        """The exit code as Windows reports it (a signed 32-bit number)."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the program did not end within %.0f s" % timeout)
        code = self.process.returncode
        # Wine hands the low byte of the Windows exit code to the shell: -1 arrives as 255.
        return code - 256 if code > 127 else code

    def kill(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


def build_paths(build_dir):
    build = Path(build_dir)
    return {
        "editor": build / "ui" / "jichuan.exe",
        "probe": build / "tests" / "support" / "window_probe.exe",
        "frame_program": build / "tests" / "frame" / "frame_test_program.exe",
        "controls_program": build / "tests" / "controls" / "controls_test_program.exe",
    }


def scratch_dir(name):
    path = Path(tempfile.mkdtemp(prefix="jichuan-%s-" % name))
    return path


def remove_dir(path):
    shutil.rmtree(path, ignore_errors=True)
