#!/usr/bin/env python3
"""jichuan-save items killed with SIGKILL at moments spread over its edit: whatever the
moment, the next `jichuan-save show` leaves the save byte for byte either as it was or
wholly edited, and the backup holds the original.

    kill_test.py JICHUAN_SAVE MAKE_SAVE [--size 16M] [--kills 20]

The moments are fractions of the edit's own length, measured in a first, whole run:
from the appearance of a whole journal (the edit's first write follows it) to the program's end.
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
    """The time a whole journal stood in the journal's file (the file itself, the edit lock's,
    is there from the open on), or None when the program ended first."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if journal_stands(journal):
            return time.monotonic()
        if process.poll() is not None:
            return None
    raise SystemExit("items neither wrote its journal nor ended within %d s" % DEADLINE_SECONDS)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def journal_stands(journal):
    """The journal of an edit not known to be over (its file stays between edits, blanked)."""
    return os.path.exists(journal) and b"\nend\n" in read(journal)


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
        journal = os.path.join(work, "backups", ".work", "save.bin.journal")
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
            journal_left = journal_stands(journal)
            if journal_left and found not in (original, edited):
                interrupted += 1

            # Every other kill is followed by a restore of the copy that was second before the
            # rollback: the rollback moves the numbers, so it must refuse rather than guess.
            restoring = kill % 2 == 1
            command = ["restore", save, "--from", "2"] if restoring else ["show", save]
            shown = subprocess.run([arguments.program, "--backup-dir", os.path.join(work, "backups")] + command,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            after = read(save)
            name = "kill %d at %.0f%% of the edit" % (kill, 100.0 * kill / arguments.kills)
            if restoring and shown.returncode != 1:
                failures.append(name + ": restore --from 2 did not refuse (exit %d)" % shown.returncode)
            if restoring and found not in (original, edited) and b"changed with the rollback" not in shown.stderr:
                failures.append(name + ": restore did not say the rollback changed the list")
            if after not in (original, edited):
                failures.append(name + ": the save is neither the original nor the edit")
            if found not in (original, edited) and after != original:
                failures.append(name + ": a half-edited save was not put back")
            if found not in (original, edited) and b"restored from its backup" not in shown.stderr:
                failures.append(name + ": %s did not say it restored the save" % command[0])
            if journal_stands(journal):
                failures.append(name + ": the journal is still there after " + command[0])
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
