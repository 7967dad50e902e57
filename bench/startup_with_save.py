#!/usr/bin/env python3
"""Start-up of the editor given a save as its argument against its start-up without one,
under the same Wine, in one run. For the record: no target.

Time runs from starting the process to the first screen that shows its final picture at
every probe point, as in bench/startup.py. With a save the final picture holds the save's
values in the boxes and the open's message box in the middle of the screen, so the points
cover the middle too: the time includes the open, its backup and its history. Each run with
a save opens a fresh copy of the sample under the same name. The two take turns, so both
meet the same machine. Prints the medians and their ratio.

Usage: bench/startup_with_save.py [--runs N] [--settle SECONDS]   (builds what it needs in build/bench-win64)
"""
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import Desktop  # noqa: E402
from startup import BUILD, EDITOR_POINTS, build, parse_arguments, run_once  # noqa: E402

# Where the open's message box comes up, over the window's middle.
MIDDLE_POINTS = [(x, y) for x in (432, 512, 592) for y in (344, 384, 424)]
POINTS = EDITOR_POINTS + MIDDLE_POINTS


def main():
    arguments = parse_arguments()
    build()
    editor = BUILD / "ui" / "jichuan.exe"
    scratch = Path(tempfile.mkdtemp(prefix="jichuan-startup-save-"))
    save = scratch / "Save001.bin"
    sample = ROOT / "samples" / "sample.bin"
    given = ("Z:" + str(save).replace("/", "\\"),)
    ways = {"no save": (), "with save": given}
    try:
        with Desktop() as desktop:
            finals = {}
            times = {way: [] for way in ways}
            for run in range(arguments.runs + 1):
                for way, argument in ways.items():
                    shutil.copyfile(sample, save)
                    if run == 0:
                        finals[way] = run_once(desktop, editor, POINTS, settle=arguments.settle, arguments=argument)[1]
                    else:
                        times[way].append(run_once(desktop, editor, POINTS, finals[way], arguments=argument)[0])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for way, values in times.items():
        print("%-9s median %.3f s  (runs: %s)" % (way, statistics.median(values),
                                                   " ".join("%.3f" % v for v in values)))
    ratio = statistics.median(times["with save"]) / statistics.median(times["no save"])
    print("with save / no save = %.3f (for the record)" % ratio)
    return 0


if __name__ == "__main__":
    sys.exit(main())
