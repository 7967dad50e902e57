#!/usr/bin/env python3
"""Start-up of the editor against a minimal Win32 program that shows one window of the
same size with the same stretched JPEG background, under the same Wine, in one run.

Time runs from starting the process to the first screen on which the window is fully
painted: every probe point shows its final colour. The probe points are read one pixel
each, straight from the X server, over and over, the same way for both programs, and the
programs take turns so that both meet the same machine. (Grabbing the whole screen for
each look, as this once did, held the X server for tens of milliseconds a time, and a
program that draws more waited on it more.) Prints the medians and their ratio,
and fails when the editor takes more than 1.10 times the minimal program.

Usage: bench/startup.py [--runs N] [--settle SECONDS]   (builds what it needs in build/bench-win64)
"""
import argparse
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import Desktop, wait_until  # noqa: E402

BUILD = ROOT / "build" / "bench-win64"
# The moon of the stretched background: both windows have it at the same place.
BACKGROUND_POINTS = [(673, 285), (300, 560), (760, 600)]
# The editor is fully painted when its buttons, a label and an edit box are there too.
EDITOR_POINTS = BACKGROUND_POINTS + [(620, 196), (733, 196), (289, 500), (393, 212), (290, 256)]


def build():
    subprocess.run(["cmake", "--preset", "win64", "-B", str(BUILD), "-DJICHUAN_BENCH=ON", "-DJICHUAN_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL, cwd=ROOT)
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "jichuan", "minimal_window"], check=True,
                   stdout=subprocess.DEVNULL, cwd=ROOT)


class ScreenProbe:
    """Single pixels of the root window, each one small request to the X server."""

    ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)
    Z_PIXMAP = 2

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A display just started may refuse a connection for a moment.
        self.connection = wait_until(lambda: self.x11.XOpenDisplay(display.encode()), 10,
                                     lambda: "a connection to display %s" % display)
        self.root = self.x11.XDefaultRootWindow(self.connection)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.connection, self.root, x, y, 1, 1, self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            raise RuntimeError("cannot read the screen at %d,%d" % (x, y))
        value = self.x11.XGetPixel(image, 0, 0)
        self.x11.XDestroyImage(image)
        return (value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF)

    def close(self):
        self.x11.XCloseDisplay(self.connection)

    def pixels(self, points):
        return [self.pixel(x, y) for x, y in points]


def close_enough(seen, wanted):
    return all(all(abs(a - b) <= 6 for a, b in zip(s, w)) for s, w in zip(seen, wanted))


def run_once(desktop, exe, points, final=None, settle=4.0, arguments=()):
    """Seconds from start to the final picture; with no final picture yet, learns it."""
    probe = ScreenProbe(desktop.display)
    process = None
    try:
        # The last program's window is gone before the clock starts.
        if final is not None:
            wait_until(lambda: not close_enough(probe.pixels(points), final), 10,
                       lambda: "the last window to leave the screen")
        start = time.monotonic()
        process = subprocess.Popen(["wine", str(exe), *arguments], env=desktop.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        if final is None:
            time.sleep(settle)
            return None, probe.pixels(points)
        # The points are read one after another: the picture counts from the first of two
        # looks in a row that both show it, so that a repaint between reads cannot pass.
        first_seen = None
        while time.monotonic() - start < 60:
            looked_at = time.monotonic()
            if close_enough(probe.pixels(points), final):
                if first_seen is not None:
                    return first_seen - start, final
                first_seen = looked_at
            else:
                first_seen = None
            time.sleep(0.005)  # a look every few milliseconds, leaving the processors to the program
        raise RuntimeError("%s never reached its final picture" % exe.name)
    finally:
        probe.close()
        if process is not None:
            process.kill()
            process.wait()
            subprocess.run(["xdotool", "mousemove", "0", "0"], env=desktop.env)
            # A start a second after the last one has ended, not straight on its heels: run
            # back to back, both programs start in less than half the time a start from a
            # quiet desktop takes, which is not how a player meets them.
            time.sleep(1.0)


def parse_arguments():
    """--runs and --settle, as every start-up benchmark takes them."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    # On a loaded machine a program may need longer than the default to show its final picture.
    parser.add_argument("--settle", type=float, default=4.0)
    return parser.parse_args()


def main():
    arguments = parse_arguments()
    build()
    programs = {"minimal": (BUILD / "bench" / "minimal_window.exe", BACKGROUND_POINTS),
                "editor": (BUILD / "ui" / "jichuan.exe", EDITOR_POINTS)}
    with Desktop() as desktop:
        finals = {name: run_once(desktop, exe, points, settle=arguments.settle)[1]
                  for name, (exe, points) in programs.items()}
        # The two pictures share the background where both have it.
        times = {name: [] for name in programs}
        for _ in range(arguments.runs):
            for name, (exe, points) in programs.items():
                times[name].append(run_once(desktop, exe, points, finals[name])[0])
    for name, values in times.items():
        print("%-8s median %.3f s  (runs: %s)" % (name, statistics.median(values),
                                                  " ".join("%.3f" % v for v in values)))
    ratio = statistics.median(times["editor"]) / statistics.median(times["minimal"])
    print("editor / minimal = %.3f (target: at most 1.10; load average %.2f)" % (ratio, os.getloadavg()[0]))
    return 0 if ratio <= 1.10 else 1


if __name__ == "__main__":
    sys.exit(main())
