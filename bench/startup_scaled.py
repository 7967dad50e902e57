#!/usr/bin/env python3
"""Start-up of the editor at 144 DPI against its start-up at 96 DPI, under the same Wine,
in one run: the prefix's DPI is set before each start and put back at the end.

Time runs from starting the process to the first screen on which the window is fully
painted, as in bench/startup.py: every probe point shows its final colour. The points sit
on the buttons, a label, an edit box and the background, placed from the window's middle
by the scale. The two DPIs take turns, so both meet the same machine. Prints the medians
and their ratio.

Usage: bench/startup_scaled.py [--runs N]   (builds what it needs in build/bench-win64)
"""
import argparse
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import SCREEN, Desktop, wine_environment  # noqa: E402
from startup import BUILD, EDITOR_POINTS, build, run_once  # noqa: E402
from test_display_scale import prefix_dpi, scaled  # noqa: E402

DPIS = (96, 144)
# The window opens centred: the points as offsets from the screen's middle at 96 DPI.
MIDDLE = (SCREEN[0] // 2, SCREEN[1] // 2)
OFFSETS = [(x - MIDDLE[0], y - MIDDLE[1]) for x, y in EDITOR_POINTS]


def points_at(dpi):
    return [(MIDDLE[0] + scaled(dx, dpi), MIDDLE[1] + scaled(dy, dpi)) for dx, dy in OFFSETS]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    arguments = parser.parse_args()
    build()
    editor = BUILD / "ui" / "jichuan.exe"
    env = wine_environment("")
    finals = {}
    times = {dpi: [] for dpi in DPIS}
    for run in range(arguments.runs + 1):
        for dpi in DPIS:
            with prefix_dpi(env, dpi), Desktop() as desktop:
                if run == 0:
                    finals[dpi] = run_once(desktop, editor, points_at(dpi))[1]
                else:
                    times[dpi].append(run_once(desktop, editor, points_at(dpi), finals[dpi])[0])
    for dpi, values in times.items():
        print("%d DPI median %.3f s  (runs: %s)" % (dpi, statistics.median(values),
                                                    " ".join("%.3f" % v for v in values)))
    ratio = statistics.median(times[144]) / statistics.median(times[96])
    print("144 DPI / 96 DPI = %.2f (target: at most 1.2)" % ratio)


if __name__ == "__main__":
    main()
