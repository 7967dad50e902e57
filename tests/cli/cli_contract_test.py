#!/usr/bin/env python3
"""The contract of jichuan-save, driven as a script or a player would drive it.

usage: cli_contract_test.py JICHUAN_SAVE MAKE_SAVE [--emulator PROGRAM | --runner PROGRAM]

With --emulator (Wine for the Windows build) both programs run through it and paths are
handed over as Windows paths of the Z: drive. With --runner (the user-mode emulator for the
32-bit Linux build) both run through it and everything else is as for a native build.
"""
import argparse
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from collections import namedtuple
from pathlib import Path

OPTIONS = None

FIELD_NAMES = ["money", "level1", "level2", "level3", "level4"]
OFFSETS = {"money": 0xA2, "level1": 0x150, "level2": 0x2D0, "level3": 0x453, "level4": 0x5D5}
IDS = ["E0302002", "E0303002", "E0200001", "E0101086", "E0102061", "E0102063", "E0300002",
       "E0301002", "E0100091", "E0001017", "E0003017", "E0200026", "E0000084", "E0002061"]
NAMES = ["唐雨柔专用（提升功力2成）", "小蛮专用法宝（攻击提升2成）", "铜钉指环（提升攻击仙攻60）", "蛟鳞披风（238防御  属性水）",
         "魔兽皮袄（防御94  仙防266）阴", "魔兽皮袄（防御217 仙防195）阴", "姜云凡法宝（功力提升2成）", "龙幽专用法宝（功力提升2成）",
         "狐裘袄（防御77，仙防220）", "龙幽方天戟（属性阳  攻击75）", "小蛮藤环（攻击40，仙攻108  属性土）",
         "钢体宝珠（防御20%，仙防30%）", "云凡乌金剑 （攻击86  仙攻36）", "唐雨柔碧莹灵石伞（攻击18  仙攻228）"]
NOT_JOINED = "人物未出场"


def host_path(path):
    """A path as the program under test takes it."""
    if OPTIONS.emulator:
        return "Z:" + str(path).replace("/", "\\")
    return str(path)


def launcher():
    """What the programs under test run through, if anything."""
    through = OPTIONS.emulator or OPTIONS.runner
    return [through] if through else []


def run(program, *arguments, env=None, prefix=(), cwd=None):
    command = list(prefix) + launcher() + [program] + [str(a) for a in arguments]
    return subprocess.run(command, capture_output=True, env=env, timeout=120, cwd=cwd)


def setup_prefix(setup, folder):
    """The command that runs the program under a row's conditions, or a reason it cannot."""
    if setup == "unreadable" and os.geteuid() == 0:
        if OPTIONS.emulator:
            return None, "Wine's server opens the files, as root with its override of permissions"
        if not shutil.which("setpriv"):
            return None, "root overrides permissions and setpriv is missing"
        caps = "-dac_override,-dac_read_search"
        return ["setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps], None
    if setup == "read-only-folder-mount":
        if OPTIONS.emulator:
            return None, "Wine's server opens the files, outside the program's mount namespace"
        if os.geteuid() != 0 or not shutil.which("unshare"):
            return None, "a read-only bind mount needs root and unshare"
        backups = folder / "backups"
        backups.mkdir()
        return ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$0" "$0" && exec "$@"', str(backups)], None
    if setup == "read-only-mount":
        if OPTIONS.emulator:
            return None, "Wine's server opens the files, outside the program's mount namespace"
        if os.geteuid() != 0 or not shutil.which("unshare"):
            return None, "a read-only bind mount needs root and unshare"
        return ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$0" "$0" && exec "$@"', str(folder)], None
    if setup == "utf-8-arguments" and OPTIONS.emulator:
        return None, "Wine hands arguments over in the code page of its locale, which may lack the character"
    return [], None


def little_endian(value):
    return (value & 0xFFFFFFFF).to_bytes(4, "little")


# make-save's save unless a row says otherwise: money 12345, levels 35 33 31 -1, and a bag of
# rows 3 and 0 and an id outside the catalogue, at 0x6da in 4000 bytes.
LEVEL_REASON = "a level outside 0..99 makes the game treat the character as not joined"
MONEY_REASON = "money runs from 0 to 2147483647"
DRY_RUN = "dry run: {save} and the backup folder are left as they are"
BACKED_UP = "backed up to {backup}"
BAG_BEFORE = [{"index": 3, "id": "E0101086", "name": "蛟鳞披风（238防御  属性水）"},
              {"index": 0, "id": "E0302002", "name": "唐雨柔专用（提升功力2成）"},
              {"index": 7, "id": "E0600003", "name": None}]
# The most records show and items list; a bag of more says how many it leaves out.
LISTED_RECORDS = 1000


def record_line(place, index, id_text, name):
    """A bag record as show and items list it."""
    return "  %4d  index %d  %s  %s" % (place, index, id_text, name or "unknown id")


def rows_listed(heading, rows):
    """items' list of a bag of catalogue rows, under its heading."""
    count = "%d record%s" % (len(rows), "" if len(rows) == 1 else "s")
    return ["  %s: %s" % (heading, count)] + [record_line(k, row, IDS[row], NAMES[row]) for k, row in enumerate(rows)]


ITEMS_BEFORE = ["  before: 3 records"] + [record_line(k, r["index"], r["id"], r["name"]) for k, r in enumerate(BAG_BEFORE)]
DROPPED = "  1 record of an unknown id {} dropped; no catalogue row puts it back"

# A user's command line and what it must do. args and the expected lines may name {save},
# {missing}, {folder}, {backups} (the folder given to --backup-dir) and {backup} (the copy in
# it). out: all of standard output, line by line (None: not compared); err: all of standard
# error; output: the parsed JSON output's members; fields: the values the file then holds
# (the other bytes kept; None with bag None: the file is unchanged); bag: the rows show then
# lists; backup: "copy" (the backup holds the save as it was) or "none" (no backup folder).
# setup: "read-only" (no write permission), "unreadable" (no permission at all; root keeps
# none of its override), "read-only-mount" (the folder a read-only bind of itself),
# "read-only-folder-mount" (the backup folder, made empty, a read-only bind of itself).
# absent: paths in the row's folder that must not be there afterwards.
Row = namedtuple("Row", "args status out err output fields bag backup setup make absent",
                 defaults=(None, [], None, None, None, None, None, (), ()))


def refused(option, text, reason):
    return ['jichuan-save: %s "%s": %s' % (option, text, reason)]


ROWS = [
    # set: strict values
    Row(["set", "{save}", "--money", "99999", "--level1", "１２", "--level2=50", "--level3", "+0",
         "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored money: 12345 -> 99999 (4 bytes at 0xa2)", "stored level1: 35 -> 12 (4 bytes at 0x150)",
         "stored level2: 33 -> 50 (4 bytes at 0x2d0)", "stored level3: 31 -> 0 (4 bytes at 0x453)"],
        fields={"money": 99999, "level1": 12, "level2": 50, "level3": 0}, backup="copy"),
    Row(["set", "{save}", "--money", "２１４７４８３６４７", "--level4", "99", "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored money: 12345 -> 2147483647 (4 bytes at 0xa2)",
         "stored level4: -1 -> 99 (4 bytes at 0x5d5)"],
        fields={"money": 2147483647, "level4": 99}, backup="copy"),
    Row(["set", "{save}", "--money", "abc", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "abc", "not a whole decimal number; --as-typed stores it unchecked"), backup="none"),
    Row(["set", "{save}", "--level1", "7", "--money", "1.5", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "1.5", "not a whole decimal number; --as-typed stores it unchecked"), backup="none"),
    Row(["set", "{save}", "--money", " 42", "--backup-dir", "{backups}"], 2, [],
        refused("--money", " 42", "not a whole decimal number; --as-typed stores it unchecked"), backup="none"),
    Row(["set", "{save}", "--money=", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "", "not a whole decimal number; --as-typed stores it unchecked"), backup="none"),
    Row(["set", "{save}", "--level3", NOT_JOINED, "--backup-dir", "{backups}"], 2, [],
        refused("--level3", NOT_JOINED, "not a whole decimal number; --as-typed stores it unchecked"),
        backup="none"),
    Row(["set", "{save}", "--money", "99999999999", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "99999999999", MONEY_REASON + "; --force stores it anyway"), backup="none"),
    Row(["set", "{save}", "--money", "2147483648", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "2147483648", MONEY_REASON + "; --force stores it anyway"), backup="none"),
    Row(["set", "{save}", "--money", "-1", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "-1", MONEY_REASON + "; --force stores it anyway"), backup="none"),
    Row(["set", "{save}", "--level2", "100", "--backup-dir", "{backups}"], 2, [],
        refused("--level2", "100", LEVEL_REASON + "; --force stores it anyway"), backup="none"),
    Row(["set", "{save}", "--level4", "－１", "--backup-dir", "{backups}"], 2, [],
        refused("--level4", "－１", LEVEL_REASON + "; --force stores it anyway"), backup="none"),
    Row(["set", "{save}", "--level1", "100", "--backup-dir", "{backups}"], 2, [],
        refused("--level1", "100", "a level runs from 0 to 99; --force stores it anyway"), backup="none"),
    # set: --force
    Row(["set", "{save}", "--level2", "100", "--force", "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored level2: 33 -> 100 (4 bytes at 0x2d0)", "  forced: " + LEVEL_REASON],
        fields={"level2": 100}, backup="copy"),
    Row(["set", "{save}", "--money", "4294967295", "--force", "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored money: 12345 -> -1 (4 bytes at 0xa2)", "  forced: " + MONEY_REASON],
        fields={"money": -1}, backup="copy"),
    Row(["set", "{save}", "--money", "4294967296", "--force", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "4294967296", "does not fit the field's four bytes, even with --force"), backup="none"),
    # set: --as-typed reads as the window does
    Row(["set", "{save}", "--as-typed", "--money", "99999999999", "--level2", "150", "--level3", NOT_JOINED,
         "--level4", "", "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored money: 12345 -> 1215752191 (4 bytes at 0xa2)",
         "stored level2: 33 -> 150 (4 bytes at 0x2d0)", "  note: " + LEVEL_REASON],
        fields={"money": 1215752191, "level2": 150}, backup="copy"),
    Row(["set", "{save}", "--as-typed", "--money", "abc", "--level1", " 42", "--level2", "1.5", "--level3", "-1",
         "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "stored money: 12345 -> 0 (4 bytes at 0xa2)", "stored level1: 35 -> 42 (4 bytes at 0x150)",
         "stored level2: 33 -> 1 (4 bytes at 0x2d0)", "stored level3: 31 -> -1 (4 bytes at 0x453)",
         "  note: " + LEVEL_REASON],
        fields={"money": 0, "level1": 42, "level2": 1, "level3": -1}, backup="copy"),
    # set: --dry-run and --json
    Row(["set", "{save}", "--money", "7", "--level4", "3", "--dry-run", "--backup-dir", "{backups}"], 0,
        [DRY_RUN, "would store money: 12345 -> 7 (4 bytes at 0xa2)", "would store level4: -1 -> 3 (4 bytes at 0x5d5)",
         "length 4000 (unchanged)"],
        backup="none"),
    Row(["set", "{save}", "--level2", "120", "--force", "--dry-run", "--json", "--backup-dir", "{backups}"], 0,
        output={"save": "{save}", "dryRun": True, "backup": None,
                "changes": [{"field": "level2", "at": 0x2D0, "size": 4, "old": "33", "new": "120", "forced": True,
                             "note": None}],
                "length": {"before": 4000, "after": 4000}, "outcome": "done", "error": None},
        backup="none"),
    Row(["set", "{save}", "--json", "--money", "8", "--backup-dir", "{backups}"], 0,
        output={"save": "{save}", "dryRun": False, "backup": "{backup}",
                "changes": [{"field": "money", "at": 0xA2, "size": 4, "old": "12345", "new": "8", "forced": False,
                             "note": None}],
                "length": {"before": 4000, "after": 4000}, "outcome": "done", "error": None},
        fields={"money": 8}, backup="copy"),
    Row(["set", "{save}", "--level4", "5", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: level4 lies beyond the end of {save} (1495 bytes), so no field was written"], backup="none",
        make=("--truncate", "1495")),
    Row(["set", "{save}", "--money", "5", "--level3", "5", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: level3 lies beyond the end of {save} (1109 bytes), so no field was written"], backup="none",
        make=("--truncate", "1109")),
    Row(["set", "{save}", "--money", "5", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: money lies beyond the end of {save} (0 bytes), so no field was written"], backup="none",
        make=("--truncate", "0")),
    # show: a field the file is too short for has no value, never 0
    Row(["show", "{save}"], 1,
        ["money    12345", "level1   35", "level2   33", "level3   none (beyond the end of the file)",
         "level4   none (beyond the end of the file)", "bag      none"],
        ["jichuan-save: level3 and level4 lie beyond the end of {save} (1109 bytes), shown as none"],
        make=("--truncate", "1109")),
    Row(["show", "{save}", "--json"], 1,
        output={"fields": [{"name": "money", "text": "12345", "notJoined": False},
                           {"name": "level1", "text": "35", "notJoined": False},
                           {"name": "level2", "text": "33", "notJoined": False},
                           {"name": "level3", "text": "31", "notJoined": False},
                           {"name": "level4", "text": None, "notJoined": False}],
                "error": "level4 lies beyond the end of {save} (1495 bytes), shown as none"},
        err=["jichuan-save: level4 lies beyond the end of {save} (1495 bytes), shown as none"],
        make=("--truncate", "1495")),
    # set: nothing to store makes no backup
    Row(["set", "{save}", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: set needs a field to store (--money, --level1 .. --level4) (see jichuan-save --help)"],
        backup="none"),
    Row(["set", "{save}", "--as-typed", "--money", "", "--level4", NOT_JOINED, "--backup-dir", "{backups}"], 0,
        ["nothing stored: every field given keeps its value (no backup made)"], backup="none"),
    Row(["set", "{save}", "--as-typed", "--level2", NOT_JOINED, "--json", "--backup-dir", "{backups}"], 0,
        output={"backup": None, "changes": [], "outcome": "nothing stored", "error": None}, backup="none"),
    Row(["set", "{save}", "--level4", "5", "--dry-run", "--json", "--backup-dir", "{backups}"], 1,
        output={"backup": None, "changes": [], "length": {"before": 1495, "after": 1495}, "outcome": "failed",
                "error": "level4 lies beyond the end of {save} (1495 bytes), so no field was written"},
        err=["jichuan-save: level4 lies beyond the end of {save} (1495 bytes), so no field was written"], backup="none",
        make=("--truncate", "1495")),
    # set: the system's reasons
    Row(["set", "{missing}", "--money", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot open {missing}: no such file or folder"]),
    Row(["set", "{folder}", "--money", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot open {folder}: is a folder"]),
    Row(["set", "{save}", "--money", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot open {save}: permission denied"], backup="none", setup="read-only"),
    Row(["set", "{save}", "--money", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot open {save}: read-only file system"], backup="none", setup="read-only-mount"),
    Row(["set", "{save}", "--money", "1", "--json", "--backup-dir", "{backups}"], 1,
        output={"backup": None, "changes": [], "length": {"before": 4000, "after": 4000}, "outcome": "failed",
                "error": "cannot open {save}: permission denied"},
        err=["jichuan-save: cannot open {save}: permission denied"], backup="none", setup="read-only"),
    # set: the backup folder's reasons, given before any backup
    Row(["set", "{save}", "--money", "1", "--backup-dir", "{save}"], 1, [],
        ["jichuan-save: cannot back up {save} to {save}: not a folder; the save was left unchanged"]),
    Row(["items", "{save}", "1", "--backup-dir", "{save}/backups"], 1, None,
        ["jichuan-save: cannot back up {save} to {save}/backups: not a folder; the save was left unchanged"]),
    Row(["set", "{save}", "--money", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot back up {save} to {backups}: read-only file system; the save was left unchanged"],
        setup="read-only-folder-mount"),
    # set: paths are printed as the system names them
    Row(["set", "{save}", "--money", "4", "--backup-dir", "{wide_backups}"], 0,
        ["backed up to {wide_backup}", "stored money: 12345 -> 4 (4 bytes at 0xa2)"], fields={"money": 4}),
    Row(["set", "{save}", "--money", "4", "--json", "--backup-dir", "{wide_backups}"], 0,
        output={"backup": "{wide_backup}", "outcome": "done"}, fields={"money": 4}),
    # show
    Row(["show", "{save}"], 0,
        ["money    12345", "level1   35", "level2   33", "level3   31", "level4   %s  (not joined yet)" % NOT_JOINED,
         "bag      3 records", "     0  index 3  E0101086  蛟鳞披风（238防御  属性水）",
         "     1  index 0  E0302002  唐雨柔专用（提升功力2成）", "     2  index 7  E0600003  unknown id"]),
    Row(["show", "{save}", "--json"], 0, output={"save": "{save}", "bag": BAG_BEFORE}),
    Row(["show", "{missing}"], 1, [], ["jichuan-save: cannot open {missing}: no such file or folder"]),
    Row(["show", "{folder}", "--json"], 1, output={"save": "{folder}", "error": "cannot open {folder}: is a folder"},
        err=["jichuan-save: cannot open {folder}: is a folder"]),
    Row(["show", "{save}"], 1, [], ["jichuan-save: cannot open {save}: permission denied"], setup="unreadable"),
    Row(["show", "{save}", "{missing}", "--json"], 1,
        output=[{"save": "{save}", "bag": BAG_BEFORE},
                {"save": "{missing}", "error": "cannot open {missing}: no such file or folder"}],
        err=["jichuan-save: cannot open {missing}: no such file or folder"]),
    # items
    Row(["items", "{save}", "0", "13", "--backup-dir", "{backups}"], 0,
        [BACKED_UP, "the bag now holds 2 records"] + ITEMS_BEFORE + rows_listed("after", [13, 0]) +
        [DROPPED.format("was"), "  150 bytes at 0x6da replaced by 100 bytes; length 4000 -> 3950"],
        bag=[13, 0], backup="copy"),
    Row(["items", "{save}", "2", "--dry-run", "--backup-dir", "{backups}"], 0,
        [DRY_RUN, "the bag would hold 1 record"] + ITEMS_BEFORE + rows_listed("after", [2]) +
        [DROPPED.format("would be"), "  150 bytes at 0x6da replaced by 50 bytes; length 4000 -> 3900"],
        backup="none"),
    # a bag of catalogue rows only loses nothing no row brings back
    Row(["items", "{save}", "--dry-run"], 0,
        [DRY_RUN, "the bag would hold 0 records"] + rows_listed("before", [4, 13]) + rows_listed("after", []) +
        ["  100 bytes at 0x6da replaced by 0 bytes; length 3950 -> 3850"], make=("--bag", "4,13")),
    Row(["items", "{save}", "--dry-run", "--json", "--backup-dir", "{backups}"], 0,
        output={"dryRun": True, "backup": None, "bag": {"before": BAG_BEFORE, "after": []},
                "bytes": {"at": 0x6DA, "removed": 150, "inserted": 0}, "length": {"before": 4000, "after": 3850},
                "outcome": "done", "error": None}, backup="none"),
    Row(["items", "{save}", "5", "--json", "--backup-dir", "{backups}"], 0,
        output={"dryRun": False, "backup": "{backup}",
                "bag": {"before": BAG_BEFORE, "after": [{"index": 5, "id": "E0102063", "name": "魔兽皮袄（防御217 仙防195）阴"}]},
                "bytes": {"at": 0x6DA, "removed": 150, "inserted": 50}, "length": {"before": 4000, "after": 3900},
                "outcome": "done", "error": None}, bag=[5], backup="copy"),
    Row(["items", "{save}", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: {save} has no bag (fewer than four end-of-list markers); nothing changed"], backup="none",
        make=("--markers", "3")),
    Row(["items", "{save}", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: {save} has no bag (fewer than four end-of-list markers); nothing changed"], backup="none",
        make=("--truncate", "0")),
    Row(["items", "{save}", "1", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: cannot open {save}: permission denied"], backup="none", setup="read-only"),
    Row(["items", "{save}", "1", "--dry-run", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: {save} has no bag (fewer than four end-of-list markers); nothing changed"], backup="none",
        make=("--markers", "3")),
    # the file ends where the bag's last record would need its ending zero
    Row(["items", "{save}", "5", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: the bag of {save} runs to the end of the file, cut off inside a record; nothing changed"],
        backup="none", make=("--truncate", "1754")),
    Row(["items", "{save}", "5", "--backup-dir", "{backups}"], 1, [],
        ["jichuan-save: the bag of {save} runs to the end of the file, cut off inside a record; nothing changed"],
        backup="none", make=("--truncate", str(0x6DA + 150))),
    Row(["items", "{save}", "１", "１３", "--dry-run", "--backup-dir", "{backups}"], 0,
        [DRY_RUN, "the bag would hold 2 records"] + ITEMS_BEFORE + rows_listed("after", [13, 1]) +
        [DROPPED.format("would be"), "  150 bytes at 0x6da replaced by 100 bytes; length 4000 -> 3950"],
        backup="none"),
    # a bag past what is listed: the rest is counted, not listed
    Row(["show", "{save}"], 0,
        ["money    12345", "level1   35", "level2   33", "level3   31", "level4   %s  (not joined yet)" % NOT_JOINED,
         "bag      %d records" % (LISTED_RECORDS + 2)] +
        [record_line(k, 6, IDS[6], NAMES[6]) for k in range(LISTED_RECORDS)] +
        ["  ... 2 more records not listed (at most %d are)" % LISTED_RECORDS],
        make=("--bag", "6*%d" % (LISTED_RECORDS + 2))),
    Row(["show", "{save}", "--json"], 0,
        output={"bag": [{"index": 6, "id": IDS[6], "name": NAMES[6]}] * LISTED_RECORDS, "notListed": 1},
        make=("--bag", "6*%d" % (LISTED_RECORDS + 1))),
    Row(["items", "{save}", "2", "--json", "--dry-run"], 0,
        output={"bag": {"before": [{"index": 6, "id": IDS[6], "name": NAMES[6]}] * LISTED_RECORDS,
                        "beforeNotListed": 1, "after": [{"index": 2, "id": IDS[2], "name": NAMES[2]}]}},
        make=("--bag", "6*%d" % (LISTED_RECORDS + 1))),
    Row(["show", "{save}", "--json"], 0,
        output={"bag": [{"index": 6, "id": IDS[6], "name": NAMES[6]}] * LISTED_RECORDS, "notListed": None},
        make=("--bag", "6*%d" % LISTED_RECORDS)),
    # control bytes from a save or the command line reach the terminal escaped, JSON as JSON escapes
    Row(["show", "{save}"], 0,
        ["money    12345", "level1   35", "level2   33", "level3   31", "level4   %s  (not joined yet)" % NOT_JOINED,
         "bag      2 records", "     0  index 4  E0\\x1b[2J\\x079  unknown id",
         "     1  index 5  E\\x1b[31m\\x7f0  unknown id"],
        make=("--bag", "4:E0\x1b[2J\x079,5:E\x1b[31m\x7f0")),
    Row(["show", "{save}", "--json"], 0,
        output={"bag": [{"index": 4, "id": "E0\x1b[2J\x079", "name": None},
                        {"index": 5, "id": "E\x1b[31m\x7f0", "name": None}]},
        make=("--bag", "4:E0\x1b[2J\x079,5:E\x1b[31m\x7f0")),
    Row(["set", "{save}", "--money", "1\x1b]0;x\x07", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "1\\x1b]0;x\\x07", "not a whole decimal number; --as-typed stores it unchecked"),
        backup="none"),
    Row(["set", "{save}", "--money", "\u009b2J", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "\\xc2\\x9b2J", "not a whole decimal number; --as-typed stores it unchecked"),
        backup="none", setup="utf-8-arguments"),
    # a line end from a save, a value or a path is escaped too: it cannot start a line that looks like the tool's
    Row(["show", "{save}"], 0,
        ["money    12345", "level1   35", "level2   33", "level3   31", "level4   %s  (not joined yet)" % NOT_JOINED,
         "bag      1 record", "     0  index 4  E0\\x0a12345  unknown id"],
        make=("--bag", "4:E0\n12345")),
    Row(["set", "{save}", "--money", "1\njichuan-save: x", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "1\\x0ajichuan-save: x", "not a whole decimal number; --as-typed stores it unchecked"),
        backup="none"),
    Row(["show", "{folder}/x\njichuan-save: y"], 1, [],
        ["jichuan-save: cannot open {folder}/x\\x0ajichuan-save: y: no such file or folder"]),
    Row(["show", "{folder}/x\ny", "--json"], 1,
        output={"error": "cannot open {folder}/x\ny: no such file or folder"},
        err=["jichuan-save: cannot open {folder}/x\\x0ay: no such file or folder"]),
    # a folder level that .. leaves is never made
    Row(["set", "{save}", "--money", "4", "--backup-dir", "{backups}/x/.."], 0, None,
        fields={"money": 4}, backup="copy", absent=["backups/x"]),
    Row(["items", "{save}", "1", "--backup-dir", "{folder}/y/../../backups/z/.."], 0, None,
        bag=[1], backup="copy", absent=["a folder/y", "backups/z"]),
    # usage
    Row(["show", "{save}", "--dry-run"], 2, [], ["jichuan-save: --dry-run does not go with show (see jichuan-save --help)"]),
    Row(["items", "{save}", "1", "--force"], 2, [], ["jichuan-save: --force does not go with items (see jichuan-save --help)"]),
    Row(["set", "{save}", "--dry-run=yes"], 2, [], ["jichuan-save: --dry-run takes no value (see jichuan-save --help)"]),
    # an option missing its value takes no following option as one: the save and the backup folder stay as they are
    Row(["set", "{save}", "--money", "--dry-run", "--as-typed", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --money needs a value (see jichuan-save --help)"], backup="none"),
    Row(["set", "{save}", "--money", "5", "--backup-dir", "--dry-run"], 2, [],
        ["jichuan-save: --backup-dir needs a value (see jichuan-save --help)"], absent=["--dry-run"]),
    Row(["set", "{save}", "--level1", "--", "{save}", "--money", "5", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --level1 needs a value (see jichuan-save --help)"], backup="none"),
    Row(["restore", "{save}", "--from", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --from needs a value (see jichuan-save --help)"]),
    # a value of its own that starts so is still given with =
    Row(["set", "{save}", "--money=--5", "--backup-dir", "{backups}"], 2, [],
        refused("--money", "--5", "not a whole decimal number; --as-typed stores it unchecked"), backup="none"),
    Row(["items", "{save}", "14"], 2, [], ["jichuan-save: a row is a number from 0 to 13, not 14 (see jichuan-save --help)"]),
    Row(["show", ""], 2, [], ["jichuan-save: an empty text names no save (see jichuan-save --help)"]),
    Row(["show", "{save}", "", "--json"], 2, output={"error": "an empty text names no save (see jichuan-save --help)"},
        err=["jichuan-save: an empty text names no save (see jichuan-save --help)"]),
    Row(["set", "{save}", "--money", "1", "--backup-dir="], 2, [],
        ["jichuan-save: --backup-dir needs a folder, not an empty text (see jichuan-save --help)"]),
    Row(["items", "{save}", "--backup-dir", ""], 2, [],
        ["jichuan-save: --backup-dir needs a folder, not an empty text (see jichuan-save --help)"]),
    Row(["set", "{save}", "--money", "abc", "--json", "--backup-dir", "{backups}"], 2,
        output={"error": '--money "abc": not a whole decimal number; --as-typed stores it unchecked'},
        err=refused("--money", "abc", "not a whole decimal number; --as-typed stores it unchecked"),
        backup="none"),
    Row(["items", "{save}", "x", "--json"], 2,
        output={"error": "a row is a number from 0 to 13, not x (see jichuan-save --help)"},
        err=["jichuan-save: a row is a number from 0 to 13, not x (see jichuan-save --help)"]),
    # the bag holds a row once: a row given twice is a mistake
    Row(["items", "{save}", "2", "2", "2", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: row 2 is given twice (see jichuan-save --help)"], backup="none"),
    Row(["items", "{save}", "13", "2", "２", "--dry-run", "--json"], 2,
        output={"error": "row 2 is given twice (see jichuan-save --help)"},
        err=["jichuan-save: row 2 is given twice (see jichuan-save --help)"]),
    # an option's value is given once: which of two was meant cannot be told
    Row(["set", "{save}", "--money", "1", "--level1", "2", "--money=3", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --money is given twice (see jichuan-save --help)"], backup="none"),
    Row(["set", "{save}", "--money", "1", "--backup-dir", "{backups}", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --backup-dir is given twice (see jichuan-save --help)"], backup="none"),
    Row(["restore", "{save}", "--from", "1", "--from=2", "--backup-dir", "{backups}"], 2, [],
        ["jichuan-save: --from is given twice (see jichuan-save --help)"], backup="none"),
]


class JichuanSaveTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="jichuan-cli-"))
        self.backups = self.folder / "backups"

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_command_lines(self):
        for number, row in enumerate(ROWS):
            with self.subTest(row=number, args=" ".join(row.args)):
                self.check_row(row)

    def check_row(self, row):
        folder = Path(tempfile.mkdtemp(prefix="row-", dir=self.folder))
        save = self.make_save(folder.name + "/Save001.bin", *row.make)
        backups = folder / "backups"
        (folder / "a folder").mkdir()
        names = {"save": host_path(save), "missing": host_path(folder / "missing.bin"),
                 "folder": host_path(folder / "a folder"), "backups": host_path(backups),
                 "backup": host_path(backups / "Save001.bin"), "wide_backups": host_path(folder / "备份"),
                 "wide_backup": host_path(folder / "备份" / "Save001.bin")}

        def fill(value):
            if isinstance(value, str):
                return value.format(**names)
            if isinstance(value, list):
                return [fill(item) for item in value]
            if isinstance(value, dict):
                return {key: fill(item) for key, item in value.items()}
            return value

        prefix, skipped = setup_prefix(row.setup, folder)
        if skipped:
            self.skipTest(skipped)
        before = save.read_bytes()
        if row.setup == "read-only":
            save.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        elif row.setup == "unreadable":
            save.chmod(0)
        try:
            # Run in the row's folder, so that what a relative name would make there is seen by absent.
            result = run(OPTIONS.jichuan_save, *fill(row.args), prefix=prefix, cwd=folder)
        finally:
            save.chmod(stat.S_IRUSR | stat.S_IWUSR)
        out, err = result.stdout.decode("utf-8"), result.stderr.decode("utf-8")
        self.assertEqual(result.returncode, row.status, (out, err))
        self.assertEqual(err.splitlines(), fill(row.err), out)
        if row.out is not None:
            self.assertEqual(out.splitlines(), fill(row.out))
        if row.output is not None:
            shown = json.loads(out)
            expected = fill(row.output)
            if isinstance(expected, list):
                self.assertEqual(len(shown), len(expected))
                shown = [{key: item.get(key) for key in wanted} for item, wanted in zip(shown, expected)]
            else:
                shown = {key: shown.get(key) for key in expected}
            self.assertEqual(shown, expected)

        if row.fields is None and row.bag is None:
            self.assertEqual(save.read_bytes(), before)
        if row.fields is not None:
            changed = bytearray(before)
            for name, value in row.fields.items():
                changed[OFFSETS[name]:OFFSETS[name] + 4] = little_endian(value)
            self.assertEqual(save.read_bytes(), bytes(changed))
        if row.bag is not None:
            _, shown = self.show(save)
            self.assertEqual([record["index"] for record in shown["bag"]], row.bag)
            self.assertEqual(len(save.read_bytes()), len(before) + 50 * (len(row.bag) - 3))
        if row.backup == "copy":
            self.assertEqual((backups / "Save001.bin").read_bytes(), before)
        elif row.backup == "none":
            self.assertFalse(backups.exists())
        for absent in row.absent:
            self.assertFalse((folder / absent).exists(), absent)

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
        self.assertEqual(shown["bag"], [{"index": 13, "id": IDS[13], "name": "唐雨柔碧莹灵石伞（攻击18  仙攻228）"},
                                        {"index": 0, "id": IDS[0], "name": "唐雨柔专用（提升功力2成）"},
                                        {"index": 5, "id": IDS[5], "name": "魔兽皮袄（防御217 仙防195）阴"}])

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
        self.assertIsNone(shown["bag"])
        self.assertIn("has no bag", shown["error"])

    def test_show_of_an_empty_bag_is_an_empty_list_without_error(self):
        path = self.make_save("Save001.bin", "--bag", "")
        result, shown = self.show(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(shown["bag"], [])
        self.assertNotIn("error", shown)

    def test_show_of_a_missing_save_fails(self):
        missing = host_path(self.folder / "missing.bin")
        result = self.save("show", missing, "--json")
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(json.loads(result.stdout.decode("utf-8")),
                         {"save": missing, "error": "cannot open %s: no such file or folder" % missing})

    def test_json_escapes_bytes_of_a_name_that_are_not_utf8(self):
        if OPTIONS.emulator:
            self.skipTest("Windows names are UTF-16: every name converts")
        path = self.make_save()
        odd = self.folder / os.fsdecode(b"bad\xff\xfe.bin")
        path.rename(odd)
        expected = str(self.folder) + "/bad\ufffd\ufffd.bin"
        gone = self.folder / os.fsdecode(b"gone\xff.bin")
        commands = [(["show", odd, "--json"], expected),
                    (["show", gone, odd, "--json"], str(self.folder) + "/gone\ufffd.bin"),
                    (["set", odd, "--money", "3", "--json", "--backup-dir", self.backups], expected),
                    (["items", odd, "1", "--dry-run", "--json"], expected)]
        for arguments, save in commands:
            with self.subTest(arguments=arguments[:2]):
                result = subprocess.run(launcher() + [OPTIONS.jichuan_save] + [os.fsencode(str(a)) for a in arguments],
                                        capture_output=True, timeout=120)
                shown = json.loads(result.stdout.decode("utf-8"))  # strict: a raw 0xFF fails here
                first = shown[0] if isinstance(shown, list) else shown
                self.assertEqual(first["save"], save, first)

    def test_output_to_a_file_is_utf8(self):
        """A file or a pipe gets UTF-8 bytes, whatever a console would be written in."""
        path = self.make_save()
        written = self.folder / "out.txt"
        command = launcher() + [OPTIONS.jichuan_save, "show", host_path(path)]
        with open(written, "wb") as out:
            result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(("level4   %s  (not joined yet)" % NOT_JOINED).encode("utf-8"), written.read_bytes().splitlines())

    def test_a_kept_name_code_page_936_cannot_say_is_left_alone_and_said(self):
        """A look-alike of such a name would name another file, or none, to list or prune."""
        if not OPTIONS.emulator:
            self.skipTest("POSIX names are bytes: every name is said exactly")
        path = self.make_save()
        for money in ("7", "8"):
            result = self.save("set", host_path(path), "--money", money, "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)
        listing = self.save("backups", host_path(path), "--backup-dir", host_path(self.backups))
        self.assertEqual(listing.returncode, 0, listing.stderr)
        odd = self.backups / "history" / (path.name + ".20200101-000000\u0141")  # no character of code page 936
        odd.write_bytes(b"no copy")
        for command in [["backups"], ["set", "--money", "9"]]:
            with self.subTest(command=command[0]):
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.decode("utf-8").splitlines(), [
                    "jichuan-save: left %s alone: code page 936 cannot say its name exactly, so it is neither listed "
                    "nor pruned" % host_path(odd)])
                if command[0] == "backups":
                    self.assertEqual(result.stdout, listing.stdout)
                self.assertEqual(odd.read_bytes(), b"no copy")

    def test_a_save_that_is_no_regular_file_is_refused_at_once(self):
        if OPTIONS.emulator:
            self.skipTest("Wine's server opens the files; a FIFO is a POSIX object")
        fifo = self.folder / "pipe.bin"
        os.mkfifo(fifo)
        for arguments in [["show", fifo], ["set", fifo, "--money", "1", "--dry-run"],
                          ["set", fifo, "--money", "1", "--backup-dir", self.backups], ["items", fifo, "1"]]:
            with self.subTest(arguments=arguments[0]):
                result = subprocess.run(launcher() + [OPTIONS.jichuan_save] + [str(a) for a in arguments], capture_output=True,
                                        timeout=30)
                self.assertFailsWithOneLine(result, 1)
                self.assertEqual(result.stderr.decode("utf-8"),
                                 "jichuan-save: cannot open %s: not a regular file\n" % fifo)
        self.assertFalse(self.backups.exists())

    def test_a_failed_write_to_standard_output_fails(self):
        if not Path("/dev/full").exists():
            self.skipTest("no /dev/full")
        path = host_path(self.make_save())
        for arguments in [["--help"], ["show", path], ["show", path, path, "--json"]]:
            with self.subTest(arguments=arguments[:1]), open("/dev/full", "wb") as full:
                command = launcher() + [OPTIONS.jichuan_save] + arguments
                result = subprocess.run(command, stdout=full, stderr=subprocess.PIPE, timeout=120)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode("utf-8").splitlines(),
                                 ["jichuan-save: cannot write the standard output"])

    # --- set ---------------------------------------------------------------------

    def test_set_as_typed_stores_the_given_fields_only_after_a_backup(self):
        path = self.make_save("Save001.bin", "--level3", "120")
        before = path.read_bytes()
        result = self.save("set", "--as-typed", host_path(path), "--money", "99999", "--level2=150", "--level1", "１２",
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

    def test_set_as_typed_reads_texts_as_the_window_does(self):
        cases = [("-1", -1), ("4294967296", 0), ("2147483648", -2147483648), (" 42", 42), ("+7", 7),
                 ("abc", 0), ("1.5", 1)]
        path = self.make_save()
        for text, value in cases:
            with self.subTest(text=text):
                result = self.save("set", host_path(path), "--as-typed", "--money", text,
                                   "--backup-dir", host_path(self.backups))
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

    # --- saves of 2 GiB or more ------------------------------------------------------

    def test_a_save_of_2_gib_or_more_is_refused_as_too_large(self):
        """Sparse files: the save's bytes, then a hole; nothing is read past the open."""
        path = self.backed_up_save()
        head = path.read_bytes()
        backup = (self.backups / path.name).read_bytes()
        lengths = [1 << 31, (1 << 32) + len(head)]  # the second wraps to the save's own length in 32 bits
        commands = [["show"], ["show", "--json"], ["set", "--money", "6"], ["items", "0"], ["items", "0", "--dry-run"],
                    ["restore"]]
        for length in lengths:
            for command in commands:
                with self.subTest(length=length, command=" ".join(command)):
                    os.truncate(path, length)
                    result = self.save(command[0], host_path(path), *command[1:], "--backup-dir",
                                       host_path(self.backups))
                    said = "cannot open %s: file too large (a save must be under 2 GiB)" % host_path(path)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stderr.decode("utf-8").splitlines(), ["jichuan-save: " + said])
                    out = result.stdout.decode("utf-8")
                    if "--json" in command:
                        self.assertEqual(json.loads(out), {"save": host_path(path), "error": said})
                    else:
                        self.assertEqual(out, "")
                    self.assertEqual(path.stat().st_size, length)
                    with open(path, "rb") as save:
                        self.assertEqual(save.read(len(head)), head)
                    self.assertEqual((self.backups / path.name).read_bytes(), backup)
                    os.truncate(path, len(head))

    def test_items_that_would_grow_the_save_to_2_gib_is_refused_before_the_backup(self):
        """Sparse saves: 14 rows in place of the 3 of make-save's bag grow the save by 550 bytes."""
        growth = 14 * 50 - 3 * 50
        all_rows = [str(row) for row in range(14)]
        # (length before, extra options, status); the last is the largest length the save may reach.
        cases = [((1 << 31) - 100, [], 1), ((1 << 31) - growth, [], 1), ((1 << 31) - 100, ["--json"], 1),
                 ((1 << 31) - 100, ["--dry-run"], 1), ((1 << 31) - growth - 1, ["--dry-run"], 0)]
        path = self.make_save()
        head = path.read_bytes()
        # Should the backup be tried, it stops at 1 MiB rather than copy gigabytes.
        capped = ["prlimit", "--fsize=%d" % (1 << 20)] if not OPTIONS.emulator and shutil.which("prlimit") else []
        for length, options, status in cases:
            with self.subTest(length=length, options=options):
                shutil.rmtree(self.backups, ignore_errors=True)
                os.truncate(path, length)
                result = run(OPTIONS.jichuan_save, "items", host_path(path), *all_rows, *options,
                             "--backup-dir", host_path(self.backups), prefix=capped)
                after = length + growth
                out, err = result.stdout.decode("utf-8"), result.stderr.decode("utf-8")
                self.assertEqual(result.returncode, status, err)
                if status == 0:
                    self.assertIn("length %d -> %d" % (length, after), out)
                    self.assertEqual(err, "")
                else:
                    said = "cannot write %s: file too large (it would grow to %d bytes; a save must be under 2 GiB); " \
                           "nothing changed" % (host_path(path), after)
                    self.assertEqual(err.splitlines(), ["jichuan-save: " + said])
                    if "--json" in options:
                        shown = json.loads(out)
                        self.assertEqual((shown["error"], shown["outcome"], shown["backup"]), (said, "failed", None))
                        self.assertEqual(shown["length"], {"before": length, "after": after})
                    else:
                        self.assertEqual(out, "")
                self.assertEqual(path.stat().st_size, length)
                with open(path, "rb") as save:
                    self.assertEqual(save.read(len(head)), head)
                self.assertFalse(self.backups.exists())

    # --- non-ASCII names -------------------------------------------------------------

    def test_backups_and_restore_name_copies_of_a_non_ascii_save_as_typed(self):
        (self.folder / "e").mkdir()
        # make-save reads narrow arguments, which lose the name under Wine.
        path = self.make_save("e/Save001.bin").rename(self.folder / "e" / "存档.bin")
        for money in ("1", "2"):
            result = self.save("set", host_path(path), "--money", money, "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)

        def listed():
            result = self.save("backups", host_path(path), "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)
            return [line.split("  ")[-1] for line in result.stdout.decode("utf-8").splitlines()]

        # The backup folder's copy first, then the history's; copies of one second keep an order
        # of their own, so the history's are compared as a set.
        kept = [self.backups / path.name] + list((self.backups / "history").glob(path.name + ".*"))
        names = listed()
        self.assertEqual((names[0], sorted(names[1:])), (host_path(kept[0]), sorted(host_path(p) for p in kept[1:])))
        by_name = {host_path(p): p for p in kept}
        for number in ["1", "2"]:
            with self.subTest(number=number):
                chosen = listed()[int(number) - 1]
                by_name.update({host_path(p): p for p in (self.backups / "history").glob(path.name + ".*")})
                self.assertIn(chosen, by_name)
                copy = by_name[chosen].read_bytes()
                result = self.save("restore", host_path(path), "--from", number, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode("utf-8").splitlines(),
                                 ["restored %s from %s" % (host_path(path), chosen)])
                self.assertEqual(path.read_bytes(), copy)

    # --- unfinished changes ---------------------------------------------------------

    def test_a_bag_of_a_million_records_is_counted_listed_in_part_and_replaced(self):
        """Counts and offsets past what a 16-bit or a careless 32-bit sum holds: 50 MB of bag."""
        records = 1000000
        path = self.make_save("Save001.bin", "--bag", "6*%d" % records)
        before = path.read_bytes()
        result, shown = self.show(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(shown["bag"]), LISTED_RECORDS)
        self.assertEqual(shown["notListed"], records - LISTED_RECORDS)
        self.assertEqual(shown["bag"][-1], {"index": 6, "id": IDS[6], "name": NAMES[6]})
        result = self.save("items", host_path(path), "2", "--json", "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        outcome = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual(outcome["outcome"], "done")
        self.assertEqual(outcome["bag"]["beforeNotListed"], records - LISTED_RECORDS)
        self.assertEqual(outcome["length"], {"before": len(before), "after": len(before) - 50 * (records - 1)})
        after = path.read_bytes()
        anchor = 0x6da
        self.assertEqual(after[:anchor], before[:anchor])
        self.assertEqual(after[anchor + 50:], before[anchor + 50 * records:])
        self.assertEqual((self.backups / path.name).read_bytes(), before)
        result, shown = self.show(path)
        self.assertEqual([record["index"] for record in shown["bag"]], [2])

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
        journal = self.backups / ".work" / (path.name + ".journal")
        journal.unlink(missing_ok=True)  # the blank file the backing up edit left for the next one
        journal.mkdir(parents=True)
        for command in [["set", "--money", "6"], ["items", "0"]]:
            with self.subTest(command=command[0]):
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertFailsWithOneLine(result, 1)
                self.assertIn("cannot write the journal", result.stderr.decode("utf-8"))
                self.assertEqual(path.read_bytes(), before)

    def test_restore_refuses_a_copy_too_short_to_be_a_save_unless_forced(self):
        """The window and the command line agree: such a copy is no save; --force restores it all the same."""
        path = self.backed_up_save()
        before = path.read_bytes()
        (self.backups / path.name).write_bytes(b"not a save")
        result = self.save("restore", host_path(path), "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)
        said = result.stderr.decode("utf-8")
        self.assertIn("too short to hold the money and the four levels", said)
        self.assertIn("--force", said)
        self.assertEqual(path.read_bytes(), before)
        result = self.save("restore", host_path(path), "--force", "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(path.read_bytes(), b"not a save")

    def test_restore_reads_from_as_the_other_numbers_are_read(self):
        """--from takes ASCII or full-width digits, as --money and the rows do."""
        cases = [("2", 0, "original"), ("２", 0, "original"), ("+２", 0, "original"), ("１", 0, "first"),
                 ("０", 2, None), ("－１", 2, None), ("２x", 2, None), ("2.0", 2, None), ("３", 1, None)]
        for text, status, restored in cases:
            with self.subTest(text=text):
                shutil.rmtree(self.backups, ignore_errors=True)
                path = self.make_save()
                original = path.read_bytes()
                for money in ("1", "2"):  # copy 1: the save with money 1; copy 2: the original
                    result = self.save("set", host_path(path), "--money", money, "--backup-dir", host_path(self.backups))
                    self.assertEqual(result.returncode, 0, result.stderr)
                first, before = (self.backups / path.name).read_bytes(), path.read_bytes()
                result = self.save("restore", host_path(path), "--from", text, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, status, result.stderr)
                expected = {"original": original, "first": first, None: before}[restored]
                self.assertEqual(path.read_bytes(), expected)

    def test_restore_makes_a_deleted_save_again_from_its_own_copy(self):
        """The save is gone: the chosen copy becomes the save, and nothing is backed up."""
        def other_saves_copy(folder, path):
            (folder / "other").mkdir()
            other = self.make_save("other/Save001.bin", "--money", "7")
            result = self.save("set", host_path(other), "--money", "8", "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)

        def records_lost(folder, path):
            for record in self.backups.rglob("*.origin"):
                if record.is_file():
                    record.unlink()
            for record in (self.backups / "history" / ".origin").glob("*"):
                record.unlink()

        def never_backed_up(folder, path):
            shutil.rmtree(self.backups)

        # (case, arrange, --from, status, what the save then holds, the line said)
        cases = [
            ("the latest copy", None, None, 0, "copy 1", "made {save} anew from {copy1} (it was missing, so nothing was backed up)"),
            ("an earlier copy", None, "２", 0, "copy 2", "made {save} anew from {copy2} (it was missing, so nothing was backed up)"),
            # The other save's open took the backup folder's copy and moved this one's into the
            # history: copy 1 of this save is still its own.
            ("another save's copy of the same name", other_saves_copy, "1", 0, "copy 1",
             "made {save} anew from {moved1} (it was missing, so nothing was backed up)"),
            ("copies that do not record their save", records_lost, None, 1, None,
             "jichuan-save: {save} is missing and copy 1 does not record which save it was kept of; nothing was made "
             "(copy {copy1} back by hand if it is this save's)"),
            ("a save never backed up", never_backed_up, None, 1, None,
             "jichuan-save: no copies of {save} are kept; nothing was restored"),
        ]
        for name, arrange, number, status, holds, said in cases:
            with self.subTest(case=name):
                shutil.rmtree(self.folder, ignore_errors=True)
                self.folder.mkdir()
                path = self.make_save()
                result = self.save("set", host_path(path), "--money", "1", "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                result = self.save("set", host_path(path), "--money", "2", "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                copies = [self.backups / path.name] + sorted((self.backups / "history").glob(path.name + ".*"),
                                                              reverse=True)
                contents = [copy.read_bytes() for copy in copies]
                path.unlink()
                if arrange:
                    arrange(self.folder, path)
                kept = sorted(p for p in self.backups.rglob("*")) if self.backups.exists() else []
                kept_bytes = [p.read_bytes() if p.is_file() else None for p in kept]
                arguments = ["--from", number] if number else []
                result = self.save("restore", host_path(path), *arguments, "--backup-dir", host_path(self.backups))
                moved = [p for p in (self.backups / "history").glob(path.name + ".*")
                         if self.backups.exists() and p.read_bytes() == contents[0]]
                names = {"save": host_path(path), "copy1": host_path(copies[0]),
                         "copy2": host_path(copies[1]) if len(copies) > 1 else "",
                         "moved1": host_path(moved[0]) if moved else ""}
                self.assertEqual(result.returncode, status, result.stderr)
                out, err = result.stdout.decode("utf-8").splitlines(), result.stderr.decode("utf-8").splitlines()
                self.assertEqual(out if status == 0 else err, [said.format(**names)])
                self.assertEqual(err if status == 0 else out, [])
                if holds:
                    self.assertEqual(path.read_bytes(), contents[int(holds[-1]) - 1])
                else:
                    self.assertFalse(path.exists())
                # No working file is left beside the save.
                self.assertEqual([p.name for p in self.folder.iterdir() if p.name.startswith(path.name)],
                                 [path.name] if holds else [])
                # Nothing of the backup folder changes: a missing save has no bytes to keep.
                now = sorted(p for p in self.backups.rglob("*")) if self.backups.exists() else []
                self.assertEqual([p.relative_to(self.backups) for p in now], [p.relative_to(self.backups) for p in kept])
                self.assertEqual([p.read_bytes() if p.is_file() else None for p in now], kept_bytes)

    def test_each_save_of_a_shared_backup_name_lists_and_restores_its_own_copies(self):
        first = self.make_save()
        (self.folder / "other").mkdir()
        second = self.make_save("other/Save001.bin", "--money", "7")
        originals = {}
        for path in (first, second):
            originals[path] = path.read_bytes()
            result = self.save("set", host_path(path), "--level1", "5", "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)
        # The backup folder's copy is the second save's; the first's copy went to the history.
        for path in (first, second):
            result = self.save("backups", host_path(path), "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(result.stdout.decode("utf-8").splitlines()), 1, result.stdout)
        for path in (first, second):
            result = self.save("restore", host_path(path), "--from", "1", "--backup-dir", host_path(self.backups))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(path.read_bytes(), originals[path])

    def unfinished_bytes_kept(self):
        """A save with two versions kept and, last in its list, bytes an unfinished change left."""
        shutil.rmtree(self.backups, ignore_errors=True)
        path = self.backed_up_save()
        result = self.save("set", host_path(path), "--money", "2", "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        # As a rollback keeps them (by a build that kept no record: every save of the name lists it).
        unfinished = self.backups / "history" / (path.name + ".20200101-000000.interrupted")
        unfinished.write_bytes((self.backups / path.name).read_bytes()[:2000])
        return path, unfinished

    def test_bytes_an_unfinished_change_left_are_marked_and_said_when_restored(self):
        path, unfinished = self.unfinished_bytes_kept()
        result = self.save("backups", host_path(path), "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 3, lines)
        mark = "  (bytes an unfinished change left, not a saved version)"
        self.assertEqual([line.endswith(mark) for line in lines], [False, False, True], lines)
        self.assertTrue(lines[2].startswith("  3          2000 bytes  "), lines[2])
        self.assertTrue(lines[2].endswith(host_path(unfinished) + mark), lines[2])
        # (--from, the copy restored, the line said)
        cases = [(["--from", "3"], "unfinished", "restored {save} from {copy}: bytes an unfinished change left, "
                                                 "not a saved version"),
                 ([], "latest", "restored {save} from {copy}")]
        for arguments, which, said in cases:
            with self.subTest(arguments=arguments):
                path, unfinished = self.unfinished_bytes_kept()
                copy = {"unfinished": unfinished, "latest": self.backups / path.name}[which]
                holds = copy.read_bytes()
                result = self.save("restore", host_path(path), *arguments, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode("utf-8").splitlines(),
                                 [said.format(save=host_path(path), copy=host_path(copy))])
                self.assertEqual(path.read_bytes(), holds)

    def test_a_backup_name_of_the_backup_folders_own_folders_is_refused(self):
        for name in ["history", ".work"]:
            with self.subTest(name=name):
                shutil.rmtree(self.backups, ignore_errors=True)
                other = self.backed_up_save()
                reserved = self.make_save(name)
                before = reserved.read_bytes()
                kept = sorted(self.backups.rglob("*"))
                for command in [["set", "--money", "6"], ["items", "0"]]:
                    result = self.save(command[0], host_path(reserved), *command[1:],
                                       "--backup-dir", host_path(self.backups))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stderr.decode("utf-8").splitlines(), [
                        'jichuan-save: cannot back up %s: its backup name "%s" is a folder the backup folder keeps '
                        'for itself; rename the save or copy it under another name; the save was left unchanged'
                        % (host_path(reserved), name)])
                    self.assertEqual(reserved.read_bytes(), before)
                    self.assertEqual(sorted(self.backups.rglob("*")), kept)
                # The other save's backups and history go on.
                for money in ("2", "3"):
                    result = self.save("set", host_path(other), "--money", money,
                                       "--backup-dir", host_path(self.backups))
                    self.assertEqual(result.returncode, 0, result.stderr)
                result = self.save("backups", host_path(other), "--backup-dir", host_path(self.backups))
                self.assertEqual(len(result.stdout.decode("utf-8").splitlines()), 3, result.stdout)

    def test_a_file_where_the_history_folder_belongs_is_named(self):
        """An older build kept a save named history as the file history in the backup folder."""
        path = self.make_save()
        before = path.read_bytes()
        self.backups.mkdir()
        planted = self.backups / "history"
        planted.write_bytes(b"an old copy")
        for command in [["set", "--money", "6"], ["set", "--money", "7"], ["items", "0"]]:
            with self.subTest(command=command):
                result = self.save(command[0], host_path(path), *command[1:], "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode("utf-8").splitlines(), [
                    "jichuan-save: cannot back up %s: %s in the backup folder is a file, not a folder (an older "
                    "build may have left it there; move it away); the save was left unchanged"
                    % (host_path(path), host_path(planted))])
                self.assertEqual(path.read_bytes(), before)
                self.assertEqual(planted.read_bytes(), b"an old copy")

    def test_folders_of_the_backup_folder_that_are_links_are_not_written_through(self):
        for name in [".work", "history"]:
            with self.subTest(folder=name):
                path = self.backed_up_save()
                before = path.read_bytes()
                elsewhere = self.folder / ("elsewhere" + name)
                elsewhere.mkdir()
                linked = self.backups / name
                shutil.rmtree(linked, ignore_errors=True)
                linked.symlink_to(elsewhere, target_is_directory=True)
                try:
                    for command in [["set", "--money", "6"], ["restore"]]:
                        result = self.save(command[0], host_path(path), *command[1:],
                                           "--backup-dir", host_path(self.backups))
                        self.assertFailsWithOneLine(result, 1)
                        self.assertIn(host_path(linked) + " in the backup folder is a link",
                                      result.stderr.decode("utf-8"))
                        self.assertEqual(path.read_bytes(), before)
                    self.assertEqual(list(elsewhere.iterdir()), [])
                finally:
                    linked.unlink()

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

    def test_a_name_code_page_936_cannot_hold_opens_by_its_short_name(self):
        """On Windows the program's paths are code page 936: a folder named outside it opens by
        its short name, never by a look-alike; elsewhere the name's bytes are the path."""
        (self.folder / "plain").mkdir()
        plain = self.make_save("plain/Save009.bin")
        folder = self.folder / "\u0141x"  # L with stroke: no character of code page 936
        (self.folder / "plain").rename(folder)
        path = folder / plain.name
        before = path.read_bytes()
        backups = self.folder / "backups"
        result = self.save("--backup-dir", host_path(backups), "set", host_path(path), "--money", "5")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((backups / path.name).read_bytes(), before)
        self.assertEqual(path.read_bytes()[OFFSETS["money"]:OFFSETS["money"] + 4], (5).to_bytes(4, "little"))

    # --- a save that is its own backup -------------------------------------------

    def test_a_save_lying_where_its_backup_would_go_is_refused_whatever_the_spelling(self):
        """Backing it up would put the copy over the save and send the edit to a file no longer
        named: every command refuses before anything is touched."""
        folder = self.folder / "sf"

        def in_place(save):
            return folder / "Save001.bin", host_path(folder), None

        def dotted(save):
            return folder / "Save001.bin", host_path(str(folder) + "/./"), None

        def here(save):
            return folder / "Save001.bin", ".", folder

        def folder_link(save):
            (self.folder / "link").symlink_to(folder, target_is_directory=True)
            return folder / "Save001.bin", host_path(self.folder / "link"), None

        def hard_link(save):
            (self.folder / "elsewhere").mkdir()
            os.link(save, self.folder / "elsewhere" / "Save001.bin")
            return self.folder / "elsewhere" / "Save001.bin", host_path(folder), None

        cases = [("backup folder is the save's", in_place), ("folder spelled with a dot level", dotted),
                 ("relative folder from inside it", here), ("folder reached through a link", folder_link),
                 ("save is a hard link to the copy", hard_link)]
        commands = [["set", "--money", "99"], ["items", "0"], ["show"], ["restore"], ["backups"]]
        for name, arrange in cases:
            for command in commands:
                with self.subTest(case=name, command=command[0]):
                    shutil.rmtree(self.folder, ignore_errors=True)
                    folder.mkdir(parents=True)
                    save = self.make_save("sf/Save001.bin")
                    before = save.read_bytes()
                    opened, backup_dir, cwd = arrange(save)
                    result = run(OPTIONS.jichuan_save, command[0], host_path(opened), *command[1:],
                                 "--backup-dir", backup_dir, cwd=cwd)
                    self.assertFailsWithOneLine(result, 1)
                    said = result.stderr.decode("utf-8")
                    self.assertIn("lies where its backup would go", said)
                    self.assertEqual(save.read_bytes(), before)
                    self.assertEqual(opened.read_bytes(), before)
                    self.assertEqual(sorted(p.name for p in folder.iterdir()), ["Save001.bin"])

    def test_a_save_opened_inside_the_default_backup_folder_is_refused(self):
        """c:\\sav\\<name> on Windows (the prefix's drive_c/sav), the home's folder natively."""
        name = "Ds%05d.bin" % (os.getpid() % 100000)
        if OPTIONS.emulator:
            prefix = Path(os.environ.get("WINEPREFIX", Path(__file__).resolve().parents[2] / "build" / "wineprefix"))
            folder, env = prefix / "drive_c" / "sav", None
            opened = "c:\\sav\\" + name
        else:
            folder = self.folder / "home" / ".local" / "share" / "jichuan-save" / "backups"
            env = dict(os.environ, HOME=str(self.folder / "home"))
            opened = str(folder / name)
        folder.mkdir(parents=True, exist_ok=True)
        made = self.make_save(name)
        save = folder / name
        shutil.move(made, save)
        before = save.read_bytes()
        try:
            for command in [["set", "--money", "99"], ["items", "0"]]:
                with self.subTest(command=command[0]):
                    result = self.save(command[0], opened, *command[1:], env=env)
                    self.assertFailsWithOneLine(result, 1)
                    self.assertIn("lies where its backup would go", result.stderr.decode("utf-8"))
                    self.assertEqual(save.read_bytes(), before)
                    self.assertFalse((folder / ".work" / (name + ".journal")).exists())
        finally:
            save.unlink()

    # --- two runs at once ----------------------------------------------------------

    def test_a_journal_another_run_holds_is_left_alone(self):
        """While a run edits, its journal is locked: another run neither rolls it back nor edits."""
        if OPTIONS.emulator:
            self.skipTest("Wine locks through its server, which a lock of this process does not meet")
        import fcntl
        path = self.backed_up_save()
        journal = self.put_journal(path, host_path(Path(os.path.realpath(path))))
        for command in [["show"], ["set", "--money", "6"], ["items", "0"], ["restore"]]:
            with self.subTest(command=command[0]):
                before, written = path.read_bytes(), journal.read_bytes()
                with open(journal, "rb") as held:
                    fcntl.flock(held, fcntl.LOCK_EX)
                    result = self.save(command[0], host_path(path), *command[1:], "--backup-dir",
                                       host_path(self.backups))
                self.assertFailsWithOneLine(result, 3)
                self.assertIn("another edit of", result.stderr.decode("utf-8"))
                self.assertEqual(path.read_bytes(), before)
                self.assertEqual(journal.read_bytes(), written)
        # Once the lock is let go, the journal is rolled back as before.
        result = self.save("show", host_path(path), "--backup-dir", host_path(self.backups))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("check the save", result.stderr.decode("utf-8"))

    # --- items -------------------------------------------------------------------

    def test_items_replaces_the_bag_highest_row_first(self):
        path = self.make_save()
        steps = [(["0", "13"], [13, 0]), (["2"], [2]), ([], []), (["1", "5"], [5, 1])]
        for rows, expected in steps:
            with self.subTest(rows=rows):
                result = self.save("items", host_path(path), *rows, "--backup-dir", host_path(self.backups))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, shown = self.show(path)
                self.assertEqual([{"index": r["index"], "id": r["id"]} for r in shown["bag"]],
                                 [{"index": row, "id": IDS[row]} for row in expected])

    def test_items_without_bag_fails_and_changes_nothing(self):
        path = self.make_save("Save001.bin", "--markers", "3")
        before = path.read_bytes()
        result = self.save("items", host_path(path), "1", "2", "--backup-dir", host_path(self.backups))
        self.assertFailsWithOneLine(result, 1)
        self.assertEqual(path.read_bytes(), before)

    # --- usage -------------------------------------------------------------------

    def test_usage_errors(self):
        path = host_path(self.make_save())
        cases = [[], ["frobnicate", path], ["show"], ["set", path, "extra"], ["items", path, "14"],
                 ["items", path, "x"], ["items", path, "-1"], ["show", path, "--force"], ["show", path, "--money", "1"],
                 ["set", path, "--money"], ["set", path, "--colour", "red"], ["show", path, "--json=yes"],
                 ["backups"], ["backups", path, "extra"], ["backups", path, "--from", "2"], ["restore", path, "--json"],
                 ["restore", path, "--from"], ["restore", path, "--from", "0"], ["restore", path, "--from=x"],
                 ["set", path, "--from", "1"]]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                result = self.save(*arguments)
                self.assertFailsWithOneLine(result, 2)

    def test_help_explains_the_commands(self):
        result = self.save("--help")
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode("utf-8")
        for word in ["show", "set", "items", "backups SAVE", "restore SAVE [--from N]", "--backup-dir", "--json", "--dry-run", "--force", "--as-typed",
                     "Exit status", "E0002061", "唐雨柔碧莹灵石伞（攻击18  仙攻228）", NOT_JOINED, LEVEL_REASON]:
            self.assertIn(word, text)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("jichuan_save")
    parser.add_argument("make_save")
    parser.add_argument("--emulator")
    parser.add_argument("--runner")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
