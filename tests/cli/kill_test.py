#!/usr/bin/env python3
"""jichuan-save items killed with SIGKILL at moments spread over its edit: whatever the
moment, the next `jichuan-save show` leaves the save byte for byte either as it was or
wholly edited, and the backup holds the original.

    kill_test.py JICHUAN_SAVE MAKE_SAVE [--size 16M] [--kills 20]

The moments are fractions of the edit's own length, measured in a first, whole run:
from the journal's appearance (the edit's first write follows it) to the program's end.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE_SECONDS = 120
ROWS = ["0", "3", "7", "13"]


def run_items(program, work, save):
    return subprocess.Popen([program, "--backup-dir", os.path.join(work, "backups"), "items", save] + ROWS,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def wait_for_journal(process, journal):
    """The time the journal appeared, or None when the program ended first."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if os.path.exists(journal):
            return time.monotonic()
        if process.poll() is not None:
            return None
    raise SystemExit("items neither wrote its journal nor ended within %d s" % DEADLINE_SECONDS)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("make_save")
    parser.add_argument("--size", default="16M")
    parser.add_argument("--kills", type=int, default=20)
    arguments = parser.parse_args()

    work = tempfile.mkdtemp(prefix="jichuan-kill-")
    try:
        original_path = os.path.join(work, "original.bin")
        subprocess.run([arguments.make_save, original_path, "--size", arguments.size], check=True,
                       stdout=subprocess.DEVNULL)
        original = read(original_path)
        save = os.path.join(work, "save.bin")
        journal = os.path.join(work, "backups", "save.bin.journal")
        backup = os.path.join(work, "backups", "save.bin")

        # The whole edit, once: its result and how long it takes from the journal on.
        shutil.copyfile(original_path, save)
        process = run_items(arguments.program, work, save)
        started = wait_for_journal(process, journal)
        process.wait()
        ended = time.monotonic()
        if process.returncode != 0:
            raise SystemExit("the whole run failed: " + process.stderr.read().decode())
        edited = read(save)
        if edited == original:
            raise SystemExit("the whole run changed nothing")
        edit_seconds = ended - started if started is not None else 0.0

        failures = []
        interrupted = 0
        for kill in range(arguments.kills):
            shutil.rmtree(os.path.join(work, "backups"), ignore_errors=True)
            shutil.copyfile(original_path, save)
            process = run_items(arguments.program, work, save)
            appeared = wait_for_journal(process, journal)
            if appeared is not None:
                moment = appeared + edit_seconds * kill / arguments.kills
                while time.monotonic() < moment and process.poll() is None:
                    pass
            process.send_signal(signal.SIGKILL)
            process.wait()
            found = read(save)
            journal_left = os.path.exists(journal)
            if journal_left and found not in (original, edited):
                interrupted += 1

            shown = subprocess.run([arguments.program, "--backup-dir", os.path.join(work, "backups"), "show", save],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            after = read(save)
            name = "kill %d at %.0f%% of the edit" % (kill, 100.0 * kill / arguments.kills)
            if after not in (original, edited):
                failures.append(name + ": the save is neither the original nor the edit")
            if found not in (original, edited) and after != original:
                failures.append(name + ": a half-edited save was not put back")
            if found not in (original, edited) and b"restored from its backup" not in shown.stderr:
                failures.append(name + ": show did not say it restored the save")
            if os.path.exists(journal):
                failures.append(name + ": the journal is still there after show")
            if os.path.exists(backup) and read(backup) != original:
                failures.append(name + ": the backup is not the original")

        print("%d kills, %d of them in the middle of the edit (the edit takes %.3f s)" %
              (arguments.kills, interrupted, edit_seconds))
        if interrupted == 0:
            failures.append("no kill landed in the middle of the edit: the test proved nothing")
        for failure in failures:
            print("FAIL: " + failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
