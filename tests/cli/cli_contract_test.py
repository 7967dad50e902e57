#!/usr/bin/env python3
"""The contract of jichuan-save, driven as a script or a player would drive it.

usage: cli_contract_test.py JICHUAN_SAVE MAKE_SAVE [--emulator PROGRAM]

With --emulator (Wine for the Windows build) both programs run through it and paths are
handed over as Windows paths of the Z: drive.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

OPTIONS = None

FIELD_NAMES = ["money", "level1", "level2", "level3", "level4"]
OFFSETS = {"money": 0xA2, "level1": 0x150, "level2": 0x2D0, "level3": 0x453, "level4": 0x5D5}
IDS = ["E0302002", "E0303002", "E0200001", "E0101086", "E0102061", "E0102063", "E0300002",
       "E0301002", "E0100091", "E0001017", "E0003017", "E0200026", "E0000084", "E0002061"]
NOT_JOINED = "人物未出场"


def host_path(path):
    """A path as the program under test takes it."""
    if OPTIONS.emulator:
        return "Z:" + str(path).replace("/", "\\")
    return str(path)


def run(program, *arguments, env=None):
    command = ([OPTIONS.emulator] if OPTIONS.emulator else []) + [program] + [str(a) for a in arguments]
    return subprocess.run(command, capture_output=True, env=env, timeout=120)


def little_endian(value):
    return (value & 0xFFFFFFFF).to_bytes(4, "little")


class JichuanSaveTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="jichuan-cli-"))
        self.backups = self.folder / "backups"

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def make_save(self, name="Save001.bin", *options):
        path = self.folder / name
        result = run(OPTIONS.make_save, host_path(path), *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        return path

    def save(self, *arguments, env=None):
        """Runs jichuan-save with the test's backup folder; save paths are converted by the caller."""
        return run(OPTIONS.jichuan_save, *arguments, env=env)

    def show(self, path):
        result = self.save("show", host_path(path), "--json")
        return result, json.loads(result.stdout.decode("utf-8"))

    def assertFailsWithOneLine(self, result, status):
        self.assertEqual(result.returncode, status, (result.stdout, result.stderr))
        lines = result.stderr.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("jichuan-save: "), lines[0])

    # --- show --------------------------------------------------------------------

    def test_show_prints_fields_in_table_order_and_the_bag_in_file_order(self):
        path = self.make_save("Save001.bin", "--money", "1000", "--level1", "100", "--level2", "100",
                              "--level3", "0", "--level4", "-1", "--bag", "13,0,5")
        result, shown = self.show(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(shown["fields"], [
            {"name": "money", "text": "1000", "notJoined": False},
            {"name": "level1", "text": "100", "notJoined": False},
            {"name": "level2", "text": NOT_JOINED, "notJoined": True},
            {"name": "level3", "text": "0", "notJoined": False},
            {"name": "level4", "text": NOT_JOINED, "notJoined": True},
        ])
        self.assertEqual(shown["bag"], [{"index": 13, "id": IDS[13]}, {"index": 0, "id": IDS[0]},
                                        {"index": 5, "id": IDS[5]}])

    def test_show_makes_no_backup_and_changes_nothing(self):
        path = self.make_save()
        before = path.read_bytes()
        result = self.save("--backup-dir", host_path(self.backups), "show", host_path(path))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("money", result.stdout.decode("utf-8"))
        self.assertEqual(path.read_bytes(), before)
        self.assertFalse(self.backups.exists())

    def test_show_of_a_save_without_bag_prints_what_it_read_and_fails(self):
        path = self.make_save("Save001.bin", "--markers", "3", "--money", "7")
        result, shown = self.show(path)
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(shown["fields"][0]["text"], "7")
        self.assertEqual(shown["bag"], [])

    def test_show_of_a_missing_save_fails(self):
        result = self.save("show", host_path(self.folder / "missing.bin"), "--json")
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(result.stdout, b"")

    # --- set ---------------------------------------------------------------------

    def test_set_stores_the_given_fields_only_after_a_backup(self):
        path = self.make_save("Save001.bin", "--level3", "120")
        before = path.read_bytes()
        result = self.save("set", host_path(path), "--money", "99999", "--level2=150", "--level1", "１２",
                           "--level3", NOT_JOINED, "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.backups / "Save001.bin").read_bytes(), before)
        expected = bytearray(before)
        expected[OFFSETS["money"]:OFFSETS["money"] + 4] = little_endian(99999)
        expected[OFFSETS["level1"]:OFFSETS["level1"] + 4] = little_endian(12)
        expected[OFFSETS["level2"]:OFFSETS["level2"] + 4] = little_endian(150)
        self.assertEqual(path.read_bytes(), bytes(expected))
        _, shown = self.show(path)
        self.assertEqual([f["text"] for f in shown["fields"]], ["99999", "12", NOT_JOINED, NOT_JOINED, NOT_JOINED])

    def test_set_reads_texts_as_the_window_does(self):
        cases = [("-1", -1), ("4294967296", 0), ("2147483648", -2147483648), (" 42", 42), ("+7", 7),
                 ("abc", 0), ("1.5", 1)]
        path = self.make_save()
        for text, value in cases:
            with self.subTest(text=text):
                result = self.save("set", host_path(path), "--money", text, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(path.read_bytes()[OFFSETS["money"]:OFFSETS["money"] + 4], little_endian(value))

    def test_set_of_a_field_beyond_the_end_fails_and_keeps_the_length(self):
        path = self.make_save("Save001.bin", "--truncate", str(0x5D5 + 2))
        before = path.read_bytes()
        result = self.save("set", host_path(path), "--level4", "5", "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(path.read_bytes(), before)

    def test_set_without_a_possible_backup_changes_nothing(self):
        path = self.make_save()
        before = path.read_bytes()
        blocker = self.folder / "blocker"
        blocker.write_bytes(b"a file where the folder would be")
        result = self.save("set", host_path(path), "--money", "1", "--backup-dir", host_path(blocker / "backups"))
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(path.read_bytes(), before)

    def test_set_of_a_missing_save_fails(self):
        result = self.save("set", host_path(self.folder / "missing.bin"), "--money", "1",
                           "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)

    # --- unfinished changes ---------------------------------------------------------

    def backed_up_save(self):
        """A save with its copy in the test's backup folder."""
        path = self.make_save()
        result = self.save("set", host_path(path), "--money", "1", "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        return path

    def put_journal(self, save_path, named_save):
        """A journal of a store to the save that names `named_save`, as a run left it."""
        journal = self.backups / ".work" / (save_path.name + ".journal")
        journal.parent.mkdir(parents=True, exist_ok=True)
        journal.write_text("jichuan-save journal 1\npath=%s\nlength=%d\nsave=%s\nbackup=%s\nedit=store\nend\n" %
                           (named_save, save_path.stat().st_size, "0" * 32, "1" * 32), encoding="utf-8")
        return journal

    def test_a_save_to_be_checked_stops_every_command(self):
        commands = [["set", "--money", "6"], ["items", "0"], ["show"], ["restore"]]
        path = self.backed_up_save()
        for command in commands:
            with self.subTest(command=command[0]):
                before = path.read_bytes()
                self.put_journal(path, host_path(Path(os.path.realpath(path))))
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("check the save", result.stderr.decode("utf-8"))
                self.assertNotIn("backed up to", result.stdout.decode("utf-8"))
                self.assertEqual(path.read_bytes(), before)

    def test_another_saves_journal_is_named_and_changes_nothing(self):
        path = self.backed_up_save()
        before = path.read_bytes()
        elsewhere = host_path(self.folder / "elsewhere" / path.name)
        journal = self.put_journal(path, elsewhere)
        for command in [["show"], ["set", "--money", "6"]]:
            with self.subTest(command=command[0]):
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 1, result.stderr)
                said = result.stderr.decode("utf-8")
                self.assertIn(host_path(journal), said)
                self.assertIn(elsewhere, said)
                self.assertEqual(path.read_bytes(), before)

    def test_a_journal_that_cannot_be_written_is_said(self):
        path = self.backed_up_save()
        before = path.read_bytes()
        (self.backups / ".work" / (path.name + ".journal")).mkdir(parents=True)
        for command in [["set", "--money", "6"], ["items", "0"]]:
            with self.subTest(command=command[0]):
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertFailsWithOneLine(result, 1)
                self.assertIn("cannot write the journal", result.stderr.decode("utf-8"))
                self.assertEqual(path.read_bytes(), before)

    def test_restore_of_a_missing_save_says_it_needs_the_save(self):
        path = self.backed_up_save()
        path.unlink()
        result = self.save("restore", host_path(path), "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)
        self.assertIn("restore needs the save to exist", result.stderr.decode("utf-8"))
        self.assertFalse(path.exists())

    def test_default_backup_folder(self):
        """In the home natively; c:\\sav\\ on Windows, which is the Wine prefix's drive_c/sav."""
        name = "Df%05d.bin" % (os.getpid() % 100000)  # 11 bytes: the whole name is the rule's
        path = self.make_save(name)
        before = path.read_bytes()
        if OPTIONS.emulator:
            prefix = Path(os.environ.get("WINEPREFIX", Path(__file__).resolve().parents[2] / "build" / "wineprefix"))
            backup = prefix / "drive_c" / "sav" / name
            env = None
        else:
            backup = self.folder / "home" / ".local" / "share" / "jichuan-save" / "backups" / name
            env = dict(os.environ, HOME=str(self.folder / "home"))
        try:
            result = self.save("set", host_path(path), "--money", "5", env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(backup.read_bytes(), before)
        finally:
            if backup.exists():
                backup.unlink()

    # --- items -------------------------------------------------------------------

    def test_items_replaces_the_bag_highest_row_first(self):
        path = self.make_save()
        steps = [(["0", "13"], [13, 0]), (["2"], [2]), ([], []), (["5", "5", "1"], [5, 1])]
        for rows, expected in steps:
            with self.subTest(rows=rows):
                result = self.save("items", host_path(path), *rows, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, shown = self.show(path)
                self.assertEqual(shown["bag"], [{"index": row, "id": IDS[row]} for row in expected])

    def test_items_without_bag_fails_and_changes_nothing(self):
        path = self.make_save("Save001.bin", "--markers", "3")
        before = path.read_bytes()
        result = self.save("items", host_path(path), "1", "2", "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(path.read_bytes(), before)

    # --- usage -------------------------------------------------------------------

    def test_usage_errors(self):
        path = host_path(self.make_save())
        cases = [[], ["frobnicate", path], ["show"], ["show", path, "extra"], ["items", path, "14"],
                 ["items", path, "x"], ["items", path, "-1"], ["set", path, "--json"], ["show", path, "--money", "1"],
                 ["set", path, "--money"], ["set", path, "--colour", "red"], ["show", path, "--json=yes"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = self.save(*arguments)
                self.assertFailsWithOneLine(result, 2)

    def test_help_explains_the_commands(self):
        result = self.save("--help")
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode("utf-8")
        for word in ["show", "set", "items", "--backup-dir", "--json", "Exit status", "E0002061", NOT_JOINED]:
            self.assertIn(word, text)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("jichuan_save")
    parser.add_argument("make_save")
    parser.add_argument("--emulator")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
