"""The editor end to end, as a player uses it: the real jichuan.exe under Wine on the
Xvfb display, driven by clicks and keys, checked by the save's bytes, the backup, the
windows' texts read through the system, and screenshots."""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ROOT, Desktop, Program, eventually, remove_dir, scratch_dir, wait_until  # noqa: E402

BUILD = None
SHOTS = None

MAIN_TITLE = "霁川修改器"
HELP_TITLE = "使用说明"
# The list box type's window class, a superclass of the system's list box.
LIST_BOX_CLASS = "Jichuan.ListBox"
SAMPLE = ROOT / "samples" / "sample.bin"

# Child ids of the main window's units (100 for the first created, the last of the list).
MONEY_BOX, LEVEL_BOXES = 190, [100, 140, 150, 170]
FIELD_OFFSETS = [0xA2, 0x150, 0x2D0, 0x453, 0x5D5]
OPEN_BUTTON, SAVE_BUTTON, ITEMS_BUTTON, HELP_BUTTON, BACKUPS_BUTTON = 200, 210, 220, 250, 260
BACK_BUTTON, ADD_BUTTON, BAG_LINE = 120, 110, 130  # the item window's
BACKUPS_TITLE = "存档备份"
BACKUP_LIST, RESTORE_BUTTON, BACKUP_BACK_BUTTON = 100, 110, 120  # the backups window's
LABEL_CAPTIONS = ["作者：tidewren", "小蛮等级：", "龙幽等级：", "雨柔等级：", "云凡等级：", "金钱："]
CATALOGUE = ["E0302002", "E0303002", "E0200001", "E0101086", "E0102061", "E0102063", "E0300002",
             "E0301002", "E0100091", "E0001017", "E0003017", "E0200026", "E0000084", "E0002061"]
HELP_TEXT = "\r\n".join([
    "1.使用修改器请先用同步助手等工具将ipad幻旅5中document文件夹中的存档导出到计算机硬盘中.",
    "2.打开修改器读取存档，对未出场人物不要进行等级修改，否则游戏进行不了！",
    "3.此修改器只做了15个物品，对物品多选加ctrl键，选好后点击加入物品（注意一次将物品选好后加入），然后退出即可！",
    "4.对等级金钱修改后点击保存即可！修改完成后将存档文件上传到ipad幻旅5document文件夹即可",
    "5.本修改器对文件自动备份在C盘的sav文件下所以不用担心出错，此修改器仅供娱乐！",
])
MARKER = b"\x05\x00\x00\x00None"
# The sample's bag holds one record the catalogue does not know: replacing it is asked first.
UNKNOWN_ASKED = "物品栏中有 1 件修改器不认识的物品（未知物品），加入物品会替换掉它们，是否继续？"


def field(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def bag_anchor(data):
    """Where the bag's records start: after the fourth end-of-list marker."""
    position = -1
    for _ in range(4):
        position = data.index(MARKER, position + 1)
    return position + 8


def bag_of(data):
    """(row index, id) of each record of the bag."""
    anchor = bag_anchor(data)
    records = []
    while data[anchor + 50 * len(records):anchor + 50 * len(records) + 4] == b"\x00\x09\x00\x00":
        start = anchor + 1 + 50 * len(records)
        records.append((struct.unpack_from("<i", data, start + 33)[0], data[start + 41:start + 49].decode()))
    return records


def kept_time(row):
    """The time a row of the backups list gives: when that version was kept."""
    stamp = row.split("  ")[0]
    assert stamp.startswith("备份于 "), row
    return stamp[len("备份于 "):]


def is_main(window):
    """The main window, whose title names the open save: not the item window, not a box."""
    return (window["class"] != "#32770" and not has_list(window)
            and (window["text"] == MAIN_TITLE or window["text"].startswith(MAIN_TITLE + " - ")))


def child(window, child_id):
    return [c for c in window["children"] if c["id"] == child_id][0]


def has_list(window):
    return any(c["class"] == LIST_BOX_CLASS for c in window["children"])


def centre(window, child_id):
    x, y, width, height = child(window, child_id)["rect"]
    return x + width // 2, y + height // 2


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class ProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.editor = Path(BUILD) / "ui" / "jichuan.exe"
        cls.probe = Path(BUILD) / "tests" / "support" / "window_probe.exe"
        cls.backups = Path(cls.desktop.env["WINEPREFIX"]) / "drive_c" / "sav"

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.scratch = scratch_dir("program")
        shutil.rmtree(self.backups, ignore_errors=True)
        self.program = Program(self.desktop, self.editor)
        self.main = self.wait(MAIN_TITLE)

    def tearDown(self):
        self.program.kill()
        remove_dir(self.scratch)

    # --- what a player does ----------------------------------------------------------
    def wait(self, title, active=True, match=None):
        return self.desktop.wait_for_window(self.probe, title, process_alive=self.program.alive, active=active,
                                            match=match)

    def wait_items(self):
        # The item window has the main window's title: it is known by its list.
        return self.wait(MAIN_TITLE, match=lambda w: w["text"] == MAIN_TITLE and has_list(w))

    def wait_main(self, active=True):
        return self.wait(MAIN_TITLE, active, match=is_main)

    def wait_for_title(self, title):
        wait_until(lambda: (self.main_window() or {}).get("text") == title, 15,
                   lambda: "the main window's title to be %r, not %r" % (title, (self.main_window() or {}).get("text")))

    def assertNoMessage(self):
        """No message box comes up: the main window stays the active one, for a while that a
        box would have come up in (the handler runs before the next probe answers)."""
        for _ in range(3):
            self.assertFalse([w for w in self.desktop.windows(self.probe) if w["class"] == "#32770"])
        self.main = self.wait_main(active=True)

    def main_window(self):
        found = [w for w in self.desktop.windows(self.probe) if is_main(w)]
        return found[0] if found else None

    def window(self, title):
        found = [w for w in self.desktop.windows(self.probe) if w["text"] == title]
        return found[0] if found else None

    def click(self, window, child_id):
        self.desktop.click(*centre(window, child_id))

    def answer_message(self, expected):
        box = self.desktop.wait_for_window(
            self.probe, process_alive=self.program.alive,
            match=lambda w: w["class"] == "#32770" and w["text"] == MAIN_TITLE)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(texts, [expected])
        self.assertEqual([c["text"] for c in box["children"] if c["class"].lower() == "button"], ["OK"])
        self.desktop.key("Return")
        self.main = self.wait_main(active=False)

    def wait_for_message(self, then=MAIN_TITLE):
        """The text of the message box that comes up next, answered with OK; then the window
        titled `then` is waited for."""
        for _ in range(100):
            boxes = [w for w in self.desktop.windows(self.probe) if w["class"] == "#32770" and w["text"] == MAIN_TITLE]
            if boxes and boxes[0]["focus"]:
                texts = [c["text"] for c in boxes[0]["children"] if c["class"].lower() == "static" and c["text"]]
                self.desktop.key("Return")
                if then == MAIN_TITLE:
                    self.main = self.wait_main(active=False)
                elif then is not None:
                    self.wait(then, active=False)
                return texts[0] if texts else ""
            self.assertTrue(self.program.alive())
        self.desktop.screenshot(SHOTS / "no-message-box.png")
        self.fail("no message box: " + repr([(w["class"], w["text"]) for w in self.desktop.windows(self.probe)]))

    def open_save(self, path, expected_message="存档打开成功"):
        self.choose_file(path)
        self.answer_message(expected_message)

    def choose_file(self, path):
        """Types the path into the Open dialog and presses Return once the name box holds
        it: a letter the keyboard map lacks is typed through a mapping changed on the fly,
        and a loaded machine can read it after the mapping is back, as another letter."""
        self.click(self.main, OPEN_BUTTON)
        self.fill_open_dialog(path)

    def fill_open_dialog(self, path):
        self.desktop.wait_for_window(self.probe, "Open", process_alive=self.program.alive)
        wanted = path if isinstance(path, str) else windows_path(path)  # a text is a Windows path already

        def name_box():
            dialogs = [w for w in self.desktop.windows(self.probe) if w["text"] == "Open"]
            boxes = [c["text"] for d in dialogs for c in d["children"] if c["class"] == "Edit"]
            return boxes[0] if boxes else None

        for _ in range(3):
            self.desktop.key("End", "shift+Home", "BackSpace")
            self.desktop.type_text(wanted)
            try:
                wait_until(lambda: name_box() == wanted, 10, lambda: "the name box to hold %r, not %r" % (wanted, name_box()))
                break
            except AssertionError:
                continue
        else:
            self.fail("the Open dialog's name box never held %r; it holds %r" % (wanted, name_box()))
        self.desktop.key("Return")

    def answer_question(self, expected, answer, key=None):
        """Checks the text of the yes-or-no box that comes up and clicks `answer` ("Yes" or "No"),
        or presses `key` instead."""
        box = self.desktop.wait_for_window(
            self.probe, process_alive=self.program.alive,
            match=lambda w: w["class"] == "#32770" and w["text"] == MAIN_TITLE)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(texts, [expected])
        buttons = {c["text"].replace("&", ""): c for c in box["children"] if c["class"].lower() == "button"}
        self.assertEqual(sorted(buttons), ["No", "Yes"])
        if key:
            self.desktop.key(key)
        else:
            x, y, width, height = buttons[answer]["rect"]
            self.desktop.click(x + width // 2, y + height // 2)
        wait_until(lambda: not any(w["handle"] == box["handle"] for w in self.desktop.windows(self.probe)), 15,
                   lambda: "the question to close")

    def restart_with(self, *arguments):
        self.program.kill()
        self.program = Program(self.desktop, self.editor, *arguments)

    def drop_files(self, window, *paths):
        library = Path(BUILD).resolve() / "tests" / "support" / "drop_files.dll"
        out = subprocess.run(["wine", str(self.probe), "drop-files", str(window["handle"]), windows_path(library),
                              *[windows_path(p) for p in paths]], env=self.desktop.env, capture_output=True, timeout=60)
        answers = [json.loads(line) for line in out.stdout.decode().splitlines() if line.startswith("{")]
        self.assertEqual(answers, [{"answer": 0}], out)

    def list_of(self, window):
        return [c for c in window["children"] if c["class"] == LIST_BOX_CLASS][0]

    def click_row(self, listing, row, ctrl=False):
        x, y, width, _ = listing["rect"]
        if ctrl:
            self.desktop.xdotool("keydown", "ctrl")
        self.desktop.click(x + width // 3, y + 2 + row * listing["itemHeight"] + listing["itemHeight"] // 2)
        if ctrl:
            self.desktop.xdotool("keyup", "ctrl")

    def end_session_cancelled(self, window):
        """What the window answers to a log-off query that another program then cancels."""
        out = subprocess.run(["wine", str(self.probe), "end-session-cancelled", str(window["handle"])],
                             env=self.desktop.env, capture_output=True, timeout=60)
        answers = [json.loads(line) for line in out.stdout.decode().splitlines() if line.startswith("{")]
        self.assertEqual(len(answers), 1, out)
        return answers[0]["answer"]

    def main_shown(self):
        return any(is_main(w) for w in self.desktop.windows(self.probe))

    def boxes(self):
        main = self.main_window()
        return [(child(main, i)["text"], child(main, i)["enabled"]) for i in [MONEY_BOX] + LEVEL_BOXES]

    def type_into(self, child_id, text):
        self.click(self.main, child_id)
        self.desktop.key("End", "shift+Home")
        self.desktop.type_text(text)

    def wait_for_bytes(self, path, expected, timeout=15.0):
        wait_until(lambda: path.read_bytes() == expected, timeout,
                   lambda: "%s to hold the expected bytes; it differs at %r" % (
                       path.name, [i for i, (a, b) in enumerate(zip(path.read_bytes(), expected)) if a != b][:8]
                       or "its length %d" % len(path.read_bytes())))

    def save_copy(self, name="Save001.bin", changes=()):
        data = bytearray(SAMPLE.read_bytes())
        for offset, value in changes:
            struct.pack_into("<i", data, offset, value)
        path = self.scratch / name
        path.write_bytes(bytes(data))
        return path

    # --- the tests -------------------------------------------------------------------
    def test_main_window_alone_centred_with_its_picture_and_six_labels(self):
        ours = [w for w in self.desktop.windows(self.probe) if w["process"] == self.main["process"]]
        self.assertEqual([w["text"] for w in ours], [MAIN_TITLE])
        self.assertEqual(self.main["rect"], [222, 146, 579, 475])
        labels = [c["text"] for c in self.main["children"] if c["class"] == "TransLabel"]
        self.assertEqual(labels, LABEL_CAPTIONS)

        def painted():
            shot = self.desktop.pixels(self.desktop.screenshot(SHOTS / "main-window.png"))
            # The picture is stretched over the client area: the moon's pale disc at the right,
            # and no button-face grey behind the labels.
            red, green, blue = shot.at(673, 285)
            self.assertGreater(red, green - 1)
            self.assertGreater(red, blue + 10)
            self.assertNotEqual(shot.at(300, 300), (240, 240, 240))

        eventually(painted)

    def test_open_shows_the_values_backs_up_and_save_stores_exactly_the_new_bytes(self):
        save = self.save_copy()
        original = save.read_bytes()
        self.open_save(save)
        self.assertEqual((self.backups / "Save001.bin").read_bytes(), original)
        shown = self.boxes()
        expected = [(str(field(original, offset)), True) for offset in FIELD_OFFSETS[:4]] + [("人物未出场", False)]
        self.assertEqual(shown, expected)
        self.desktop.screenshot(SHOTS / "main-window-opened.png")

        self.type_into(MONEY_BOX, "99999")
        self.type_into(LEVEL_BOXES[0], "50")
        self.click(self.main, SAVE_BUTTON)
        changed = bytearray(original)
        struct.pack_into("<i", changed, 0xA2, 99999)
        struct.pack_into("<i", changed, 0x150, 50)
        self.wait_for_bytes(save, bytes(changed))

        # The box of the character not joined is still disabled, on its white back colour.
        x, y, width, height = child(self.main_window(), LEVEL_BOXES[3])["rect"]

        def white_box():
            shot = self.desktop.pixels(self.desktop.screenshot(SHOTS / "main-window-saved.png"))
            self.assertEqual(shot.at(x + width - 5, y + height - 5), (255, 255, 255))

        eventually(white_box)

        # The store closed the save and the window opened it again, backup included: the
        # title names it with nothing unstored, and a second store writes nothing and says nothing.
        self.wait_for_title(MAIN_TITLE + " - Save001.bin")
        self.wait_for_bytes(self.backups / "Save001.bin", bytes(changed))
        self.click(self.main, SAVE_BUTTON)
        self.assertNoMessage()
        self.assertEqual(save.read_bytes(), bytes(changed))

    def test_typed_texts_are_stored_or_refused_naming_the_box(self):
        save = self.save_copy()
        original = save.read_bytes()
        self.open_save(save)
        # (box, typed, the message or None when stored)
        rows = [
            (MONEY_BOX, "abc", "金钱应为 0 到 2147483647 之间的整数，未做修改"),
            (MONEY_BOX, "99999999999", "金钱应为 0 到 2147483647 之间的整数，未做修改"),
            (LEVEL_BOXES[0], "100", "云凡等级应为 0 到 99 之间的整数，未做修改"),
            (LEVEL_BOXES[1], "-1", "雨柔等级应为 0 到 99 之间的整数，未做修改"),
        ]
        for box, typed, message in rows:
            with self.subTest(typed=typed):
                if typed.startswith("-"):  # xdotool takes a leading minus for an option of its own
                    self.click(self.main, box)
                    self.desktop.key("End", "shift+Home", "minus")
                    self.desktop.type_text(typed[1:])
                else:
                    self.type_into(box, typed)
                self.click(self.main, SAVE_BUTTON)
                self.assertEqual(self.wait_for_message(), message)
                self.assertEqual(save.read_bytes(), original)
                # The focus is back in the box with its text selected: typing replaces it.
                self.desktop.type_text("7")
                wait_until(lambda: child(self.main_window(), box)["text"] == "7", 10,
                           lambda: "the refused box to hold only the new text")
        # Every box now holds 7; the save stays open after a refusal, so 保存 stores them all.
        self.click(self.main, SAVE_BUTTON)
        changed = bytearray(original)
        for offset in (0xA2, 0x150, 0x2D0):
            struct.pack_into("<i", changed, offset, 7)
        self.wait_for_bytes(save, bytes(changed))

    def test_a_save_changed_by_another_program_after_the_open_is_not_written(self):
        save = self.save_copy()
        self.open_save(save)
        # The sync tool puts a newer save of the same length in its place.
        theirs = bytearray(save.read_bytes())
        struct.pack_into("<i", theirs, 0xA2, 4242)
        save.write_bytes(bytes(theirs))
        self.type_into(MONEY_BOX, "99999")
        self.click(self.main, SAVE_BUTTON)
        self.assertEqual(self.wait_for_message(), "存档在打开后已被其他程序修改，请重新打开")
        self.assertEqual(save.read_bytes(), bytes(theirs))

    def test_a_file_too_short_for_the_five_fields_is_refused_at_the_open(self):
        save = self.scratch / "Short01.bin"
        save.write_bytes(SAMPLE.read_bytes()[:0x5D5 + 2])
        self.open_save(save, expected_message="文件太短，不含完整的金钱和等级，不是可修改的存档，未打开")
        self.assertEqual([text for text, _ in self.boxes()], [""] * 5)
        self.click(self.main, SAVE_BUTTON)
        self.answer_message("请先打开存档")

    def question_answered(self, button):
        """Answers the unsaved-values question with the button of that id (6 是, 7 否, 2 取消)."""
        box = self.desktop.wait_for_window(
            self.probe, process_alive=self.program.alive,
            match=lambda w: w["class"] == "#32770" and w["text"] == MAIN_TITLE)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static" and c["text"]]
        self.assertEqual(texts, ["金钱或等级已修改，是否先保存？"])
        self.desktop.click(*centre(box, button))

    def test_typed_values_are_stored_given_up_or_kept_as_the_player_answers(self):
        yes, no, cancel = 6, 7, 2
        ways = {
            "open": lambda: self.choose_file(self.save_copy("Other01.bin", changes=[(0xA2, 77)])),
            "alt+F4": lambda: self.desktop.key("alt+F4"),
            "Esc": lambda: self.desktop.key("Escape"),
        }
        first = True
        for way, leave in ways.items():
            for answer in (yes, no, cancel):
                with self.subTest(way=way, answer=answer):
                    if not first:
                        self.program.kill()
                        self.program = Program(self.desktop, self.editor)
                        self.main = self.wait(MAIN_TITLE)
                    first = False
                    save = self.save_copy()
                    original = save.read_bytes()
                    self.open_save(save)
                    self.type_into(MONEY_BOX, "4321")
                    leave()
                    self.question_answered(answer)
                    stored = bytearray(original)
                    struct.pack_into("<i", stored, 0xA2, 4321)
                    if answer == yes:
                        self.wait_for_bytes(save, bytes(stored))
                    if answer == cancel:
                        self.main = self.wait_main(active=False)
                        self.assertEqual(self.boxes()[0][0], "4321")
                        self.assertTrue(self.program.alive())
                    elif way == "open":
                        self.answer_message("存档打开成功")
                        self.assertEqual(self.boxes()[0][0], "77")
                    else:
                        self.assertEqual(self.program.wait_exit(), 0)
                    if answer != yes:
                        self.assertEqual(save.read_bytes(), original)

    def test_typed_values_are_asked_for_before_the_item_or_backups_window_takes_the_save(self):
        # Back from the item window closes the save, a restore replaces it: both would drop them.
        yes, no, cancel = 6, 7, 2
        windows = {ITEMS_BUTTON: self.wait_items, BACKUPS_BUTTON: lambda: self.wait(BACKUPS_TITLE)}
        for button, wait_window in windows.items():
            for answer in (yes, no, cancel):
                with self.subTest(button=button, answer=answer):
                    self.program.kill()
                    self.program = Program(self.desktop, self.editor)
                    self.main = self.wait(MAIN_TITLE)
                    save = self.save_copy()
                    original = save.read_bytes()
                    self.open_save(save)
                    self.type_into(MONEY_BOX, "4321")
                    self.click(self.main, button)
                    self.question_answered(answer)
                    if answer == cancel:
                        self.main = self.wait_main(active=False)
                        self.assertEqual(self.boxes()[0][0], "4321")
                        self.assertFalse([w for w in self.desktop.windows(self.probe)
                                          if has_list(w) or w["text"] == BACKUPS_TITLE])
                    else:
                        wait_window()
                        # Back in the main window: 否 gave the typed value up, 是 stored it.
                        self.desktop.key("Escape")
                        self.main = self.wait_main(active=False)
                        self.assertEqual(self.boxes()[0][0], "4321" if answer == yes else str(field(original, 0xA2)))
                    stored = bytearray(original)
                    struct.pack_into("<i", stored, 0xA2, 4321)
                    if answer == yes:
                        self.wait_for_bytes(save, bytes(stored))
                    else:
                        self.assertEqual(save.read_bytes(), original)

    def test_the_title_and_the_boxes_tell_which_save_is_open_after_each_step(self):
        save_title, other_title = MAIN_TITLE + " - Save001.bin", MAIN_TITLE + " - Other01.bin"
        exe_title = MAIN_TITLE + " - Program.bin"
        # (first, then, expected title, message after the second, whether a save is open)
        rows = [
            ("store", "store", save_title, None, True),
            ("store", "items", save_title, None, True),
            ("store", "backups", save_title, None, True),
            ("type", "yes at items", save_title, None, True),
            ("store", "type and open another", other_title, "存档打开成功", True),
            ("open", "a failed open", MAIN_TITLE, "存档打开失败", False),
            ("open", "a renamed program, yes", exe_title, "存档打开成功", True),
            ("open", "a renamed program, no", save_title, None, True),
        ]
        not_a_save = "这个文件看起来不是存档，仍要打开吗？"

        def store():
            self.type_into(LEVEL_BOXES[0], "50")
            self.wait_for_title(save_title + "*")
            self.click(self.main, SAVE_BUTTON)
            wait_until(lambda: field(self.save.read_bytes(), 0x150) == 50, 15, lambda: "the level to be stored")
            self.wait_for_title(save_title)

        def type_only():
            self.type_into(MONEY_BOX, "4321")
            self.wait_for_title(save_title + "*")

        def store_again():
            before = self.save.read_bytes()
            self.click(self.main, SAVE_BUTTON)
            self.assertNoMessage()
            self.assertEqual(self.save.read_bytes(), before)

        def items():
            self.click(self.main, ITEMS_BUTTON)
            self.assertTrue(child(self.wait_items(), BAG_LINE)["text"].startswith("物品栏中有"))
            self.desktop.key("Escape")
            self.main = self.wait_main()

        def backups():
            self.click(self.main, BACKUPS_BUTTON)
            self.assertGreaterEqual(len(self.list_of(self.wait(BACKUPS_TITLE))["rows"]), 2)
            self.desktop.key("Escape")
            self.main = self.wait_main()

        def yes_at_items():
            self.click(self.main, ITEMS_BUTTON)
            self.question_answered(6)
            listing = self.wait_items()
            self.click_row(self.list_of(listing), 9)
            self.click(listing, ADD_BUTTON)
            self.answer_question(UNKNOWN_ASKED, "Yes")
            wait_until(lambda: bag_of(self.save.read_bytes()) == [(9, CATALOGUE[9])], 15,
                       lambda: "the bag %r" % bag_of(self.save.read_bytes()))
            self.assertEqual(field(self.save.read_bytes(), 0xA2), 4321)
            self.desktop.key("Escape")
            self.main = self.wait_main()

        def open_another():
            self.type_into(MONEY_BOX, "61")
            self.choose_file(self.save_copy("Other01.bin"))
            self.question_answered(7)
            return self.wait_for_message()

        def failed_open():
            locked = self.save_copy("Locked01.bin")
            locked.chmod(0o444)
            self.choose_file(locked)
            return self.wait_for_message()

        def renamed_program(answer):
            program = self.scratch / "Program.bin"
            shutil.copyfile(self.editor, program)
            self.choose_file(program)
            self.answer_question(not_a_save, answer)
            if answer == "No":
                self.assertNoMessage()
                self.assertFalse((self.backups / "Program.bin").exists())
                return None
            return self.wait_for_message()

        steps = {"store": store, "type": type_only, "open": lambda: None, "items": items, "backups": backups,
                 "yes at items": yes_at_items, "type and open another": open_another, "a failed open": failed_open,
                 "a renamed program, yes": lambda: renamed_program("Yes"),
                 "a renamed program, no": lambda: renamed_program("No")}
        then_steps = {"store": store_again}
        for first, then, title, message, is_open in rows:
            with self.subTest(first=first, then=then):
                self.program.kill()
                shutil.rmtree(self.backups, ignore_errors=True)
                self.program = Program(self.desktop, self.editor)
                self.main = self.wait(MAIN_TITLE)
                self.save = self.save_copy()
                self.open_save(self.save)
                self.wait_for_title(save_title)
                steps[first]()
                self.assertEqual(then_steps.get(then, steps[then])(), message)
                self.wait_for_title(title)
                main = self.main_window()
                self.assertEqual([child(main, i)["readOnly"] for i in [MONEY_BOX] + LEVEL_BOXES], [not is_open] * 5)

    def test_with_no_save_open_the_boxes_take_no_typing(self):
        self.assertEqual(self.main["text"], MAIN_TITLE)
        self.assertTrue(all(child(self.main, i)["readOnly"] for i in [MONEY_BOX] + LEVEL_BOXES))
        self.click(self.main, MONEY_BOX)
        self.desktop.type_text("5")
        self.assertNoMessage()
        self.assertEqual(self.boxes()[0][0], "")
        self.assertEqual(self.main_window()["text"], MAIN_TITLE)

    def test_a_log_off_is_not_held_up_by_the_unsaved_values_question(self):
        self.open_save(self.save_copy())
        self.type_into(MONEY_BOX, "4321")
        self.assertEqual(self.end_session_cancelled(self.main), 1)  # the session may end, asked nothing
        self.assertFalse([w for w in self.desktop.windows(self.probe) if w["class"] == "#32770"])

    def test_a_box_disabled_for_a_character_not_joined_takes_a_later_saves_number(self):
        self.open_save(self.save_copy())
        self.assertEqual(self.boxes()[4], ("人物未出场", False))
        self.open_save(self.save_copy("Other01.bin", changes=[(0x5D5, 42)]))
        self.assertEqual(self.boxes()[4], ("42", True))

    def test_a_save_that_cannot_be_opened_is_reported(self):
        save = self.save_copy()
        save.chmod(0o444)
        self.open_save(save, expected_message="存档打开失败")

    def test_a_save_of_2_gib_or_more_fails_to_open_and_is_not_copied(self):
        # Sparse: the sample's bytes, then a hole. Its offsets would need more than 32 bits.
        save = self.save_copy()
        os.truncate(save, 1 << 31)
        self.open_save(save, expected_message="存档打开失败")
        self.assertFalse((self.backups / "Save001.bin").exists())
        self.click(self.main, SAVE_BUTTON)
        self.answer_message("请先打开存档")
        self.assertEqual(save.stat().st_size, 1 << 31)

    def test_a_read_only_save_made_writable_is_backed_up_on_the_next_open(self):
        save = self.save_copy()
        save.chmod(0o444)
        self.open_save(save, expected_message="存档打开失败")
        backup = self.backups / "Save001.bin"
        self.assertEqual(backup.read_bytes(), save.read_bytes())
        # The copy of a read-only save is no read-only copy that would refuse the next one.
        save.chmod(0o644)
        changed = bytearray(save.read_bytes())
        struct.pack_into("<i", changed, 0xA2, 4321)
        save.write_bytes(bytes(changed))
        self.open_save(save)
        self.assertEqual(backup.read_bytes(), bytes(changed))

    def test_a_save_inside_the_backup_folder_is_refused_and_left_as_it_is(self):
        # Backing it up would replace it by its own copy and send the edit to a file no
        # longer named.
        self.backups.mkdir(parents=True)
        save = self.backups / "Save001.bin"
        save.write_bytes(SAMPLE.read_bytes())
        self.open_save("C:\\sav\\Save001.bin", expected_message="存档就在备份的位置，无法备份，请将存档移到其他文件夹")
        self.click(self.main, SAVE_BUTTON)
        self.answer_message("请先打开存档")
        self.assertEqual(save.read_bytes(), SAMPLE.read_bytes())
        self.assertEqual(sorted(p.name for p in self.backups.iterdir()), ["Save001.bin"])

    def test_a_path_outside_code_page_936_opens_by_its_short_name_or_is_refused(self):
        # Ł has no code page 936 form; it is also a letter the virtual keyboard types reliably.
        folder = self.scratch / "\u0141saves"
        folder.mkdir()
        save = folder / "Save001.bin"
        save.write_bytes(SAMPLE.read_bytes())
        self.choose_file(save)
        box = self.wait_for_message()
        if box == "存档打开成功":
            self.assertEqual((self.backups / "Save001.bin").read_bytes(), SAMPLE.read_bytes())
            self.assertEqual(self.boxes()[0], (str(field(SAMPLE.read_bytes(), 0xA2)), True))
        else:
            self.assertEqual(box, "存档路径含有无法识别的字符，请将存档移到其他文件夹")
            self.assertFalse((self.backups / "Save001.bin").exists())
        self.assertEqual(save.read_bytes(), SAMPLE.read_bytes())

    def test_items_window_adds_the_selected_rows_in_descending_order_and_back_closes_the_save(self):
        save = self.save_copy()
        self.open_save(save)
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.assertEqual(items["rect"][2:], [552, 495])
        wait_until(lambda: not any(w["text"] == MAIN_TITLE and not has_list(w) for w in self.desktop.windows(self.probe)),
                   15, lambda: "the main window to go while the item window shows")
        listing = [c for c in items["children"] if c["class"] == LIST_BOX_CLASS][0]
        self.assertEqual(len(listing["rows"]), 14)
        self.desktop.screenshot(SHOTS / "item-window.png")
        x, y, width, _ = listing["rect"]
        for number, row in enumerate((1, 4, 9)):
            row_y = y + 2 + row * listing["itemHeight"] + listing["itemHeight"] // 2
            if number == 0:
                self.desktop.click(x + width // 3, row_y)
            else:
                self.desktop.xdotool("keydown", "ctrl")
                self.desktop.click(x + width // 3, row_y)
                self.desktop.xdotool("keyup", "ctrl")

        def selected():
            listing = [c for c in self.window(MAIN_TITLE)["children"] if c["class"] == LIST_BOX_CLASS][0]
            self.assertEqual(listing["selected"], [1, 4, 9])

        eventually(selected)
        self.click(items, ADD_BUTTON)
        self.answer_question(UNKNOWN_ASKED, "Yes")
        expected_bag = [(9, CATALOGUE[9]), (4, CATALOGUE[4]), (1, CATALOGUE[1])]
        wait_until(lambda: bag_of(save.read_bytes()) == expected_bag, 15,
                   lambda: "the bag %r to be %r" % (bag_of(save.read_bytes()), expected_bag))

        # Back closes the save and the main window opens it again, backing up the new bag.
        self.click(items, BACK_BUTTON)
        self.main = self.wait_main(active=False)
        self.assertEqual(self.main["rect"], [222, 146, 579, 475])
        before = save.read_bytes()
        self.wait_for_title(MAIN_TITLE + " - Save001.bin")
        self.wait_for_bytes(self.backups / "Save001.bin", before)
        self.click(self.main, SAVE_BUTTON)
        self.assertNoMessage()
        self.assertEqual(save.read_bytes(), before)

    def test_a_bag_the_file_cuts_off_inside_a_record_is_refused_and_the_save_left_alone(self):
        save = self.scratch / "Save001.bin"
        save.write_bytes(SAMPLE.read_bytes()[:bag_anchor(SAMPLE.read_bytes()) + 30])
        before = save.read_bytes()
        self.open_save(save)
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        # The line says so, and the refusal comes before any question: no answer would let it through.
        self.assertEqual(child(items, BAG_LINE)["text"], "物品栏不完整：存档在最后一件物品中间结束，不能加入物品")
        self.click(items, ADD_BUTTON)
        self.assertEqual(self.wait_for_message(then=None), "存档物品栏不完整，未做修改")
        self.wait_items()
        self.assertEqual(save.read_bytes(), before)

    def test_help_window_shows_the_wrapped_help_text_and_esc_brings_the_main_window_back(self):
        self.click(self.main, HELP_BUTTON)
        help_window = self.wait(HELP_TITLE)
        self.assertEqual(help_window["rect"][2:], [755, 511])
        label = [c for c in help_window["children"] if c["class"] == "TransLabel"][0]
        self.assertEqual(label["text"], HELP_TEXT)

        def wrapped():
            shot = self.desktop.pixels(self.desktop.screenshot(SHOTS / "help-window.png"))
            # Wrapped at words within the label: ink on many separate lines of its box.
            x, y, width, height = label["rect"]
            inked_lines = 0
            previous_inked = False
            for row in range(y, y + height, 2):
                out = [shot.at(column, row) for column in range(x + 10, x + width - 10, 24)]
                inked = any(sum(pixel) < 200 for pixel in out)
                inked_lines += inked and not previous_inked
                previous_inked = inked
            self.assertGreaterEqual(inked_lines, 8)

        eventually(wrapped)
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.desktop.wait_until_gone(self.probe, HELP_TITLE)

    def test_a_cancelled_log_off_leaves_the_item_and_help_windows_and_the_save_alone(self):
        save = self.save_copy()
        self.open_save(save)
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.assertEqual(self.end_session_cancelled(items), 1)  # the program lets the session end
        # The query ran no back handler: the main window stays hidden, the save stays open.
        self.assertFalse(self.main_shown())
        listing = [c for c in items["children"] if c["class"] == LIST_BOX_CLASS][0]
        x, y, width, _ = listing["rect"]
        self.desktop.click(x + width // 3, y + 2 + 4 * listing["itemHeight"] + listing["itemHeight"] // 2)
        self.click(items, ADD_BUTTON)
        self.answer_question(UNKNOWN_ASKED, "Yes")
        wait_until(lambda: bag_of(save.read_bytes()) == [(4, CATALOGUE[4])], 15,
                   lambda: "the bag %r to hold row 4" % bag_of(save.read_bytes()))
        # Esc still does what back does: the main window returns with the save opened again.
        self.desktop.key("Escape")
        self.main = self.wait_main()
        before = save.read_bytes()
        self.wait_for_title(MAIN_TITLE + " - Save001.bin")
        self.wait_for_bytes(self.backups / "Save001.bin", before)

        self.click(self.main, HELP_BUTTON)
        help_window = self.wait(HELP_TITLE)
        self.assertEqual(self.end_session_cancelled(help_window), 1)
        self.assertFalse(self.main_shown())
        self.assertIsNotNone(self.window(HELP_TITLE))
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.desktop.wait_until_gone(self.probe, HELP_TITLE)

    def test_esc_in_the_item_window_returns_and_in_the_main_window_ends_with_zero(self):
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.assertEqual(items["rect"][2:], [552, 495])
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.assertEqual(self.main["rect"], [222, 146, 579, 475])
        self.desktop.key("Escape")
        self.assertEqual(self.program.wait_exit(), 0)

    # --- the player's window: names, keys, drops, the argument, backups, the bag ----------
    def test_every_button_answers_what_it_does(self):
        names = {OPEN_BUTTON: "打开", SAVE_BUTTON: "保存", ITEMS_BUTTON: "物品", HELP_BUTTON: "帮助", BACKUPS_BUTTON: "备份"}
        self.assertEqual({i: child(self.main, i)["text"] for i in names}, names)
        self.open_save(self.save_copy())
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.assertEqual([child(items, i)["text"] for i in (BACK_BUTTON, ADD_BUTTON)], ["返回", "加入物品"])
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.click(self.main, HELP_BUTTON)
        help_window = self.wait(HELP_TITLE)
        self.assertEqual([c["text"] for c in help_window["children"] if c["class"] != "TransLabel"], ["返回"])
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.open_save(self.save_copy())
        self.click(self.main, BACKUPS_BUTTON)
        backups = self.wait(BACKUPS_TITLE)
        self.assertEqual([child(backups, i)["text"] for i in (RESTORE_BUTTON, BACKUP_BACK_BUTTON)], ["恢复", "返回"])
        # The names are not drawn: the faces are the pictures, as in the item window.
        self.desktop.screenshot(SHOTS / "backups-window.png")

    def test_the_new_button_moves_nothing_and_says_when_no_save_is_open(self):
        self.assertEqual(self.main["rect"], [222, 146, 579, 475])
        x, y, width, height = child(self.main, BACKUPS_BUTTON)["rect"]
        for other in (OPEN_BUTTON, SAVE_BUTTON, ITEMS_BUTTON, HELP_BUTTON, *LEVEL_BOXES, MONEY_BOX):
            ox, oy, owidth, oheight = child(self.main, other)["rect"]
            self.assertTrue(x + width <= ox or ox + owidth <= x or y + height <= oy or oy + oheight <= y, other)
        self.desktop.screenshot(SHOTS / "main-window-with-backups.png")
        self.click(self.main, BACKUPS_BUTTON)
        self.answer_message("请先打开存档")
        # The box was the main window's: it is active again and takes keys at once.
        self.main = self.wait_main(active=True)

    def test_backups_after_three_opens_and_a_restore_of_the_oldest(self):
        save = self.save_copy()
        original = save.read_bytes()
        for money in (111, 222):
            self.open_save(save)
            self.type_into(MONEY_BOX, str(money))
            self.click(self.main, SAVE_BUTTON)
            wait_until(lambda: field(save.read_bytes(), 0xA2) == money, 15, lambda: "money %d stored" % money)
        self.open_save(save)
        self.click(self.main, BACKUPS_BUTTON)
        backups = self.wait(BACKUPS_TITLE)
        rows = self.list_of(backups)["rows"]
        self.assertEqual(len(rows), 3, rows)
        sizes = ["%d 字节" % len(original)] * 3
        for row, size in zip(rows, sizes):
            self.assertIn(size, row)
        self.assertTrue(rows[2].endswith("（首份备份）"), rows)
        self.assertFalse(any("首份" in row for row in rows[:2]), rows)
        self.desktop.screenshot(SHOTS / "backups-window-listed.png")
        # A restore with nothing chosen asks for a choice.
        self.click(backups, RESTORE_BUTTON)
        self.assertEqual(self.wait_for_message(then=BACKUPS_TITLE), "请先在列表中选择要恢复的版本")
        # The box was the backups window's: it is active again.
        backups = self.wait(BACKUPS_TITLE)
        self.click_row(self.list_of(backups), 2)
        time = kept_time(rows[2])
        self.click(backups, RESTORE_BUTTON)
        self.answer_question("确定把存档恢复到 %s 的版本吗？现在的存档会先备份。" % time, "No")
        self.assertEqual(field(save.read_bytes(), 0xA2), 222)
        self.click(self.wait(BACKUPS_TITLE), RESTORE_BUTTON)
        self.answer_question("确定把存档恢复到 %s 的版本吗？现在的存档会先备份。" % time, "Yes")
        self.answer_message("存档已恢复到 %s 的版本" % time)
        self.assertEqual(save.read_bytes(), original)
        self.assertEqual(self.boxes()[0], (str(field(original, 0xA2)), True))
        self.desktop.wait_until_gone(self.probe, BACKUPS_TITLE)
        # The bytes it replaced were kept first: they are in the list now.
        self.click(self.main, BACKUPS_BUTTON)
        rows = self.list_of(self.wait(BACKUPS_TITLE))["rows"]
        self.assertGreaterEqual(len(rows), 4, rows)
        self.desktop.key("Escape")
        self.main = self.wait_main()

    def test_two_adds_in_one_visit_keep_the_first_adds_bytes(self):
        """The second press of 加入物品 works from the save as the first left it, and backs that up."""
        save = self.save_copy()
        self.open_save(save)
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.click_row(self.list_of(items), 2)
        for row in (3, 5, 7):
            self.click_row(self.list_of(items), row, ctrl=True)
        eventually(lambda: self.assertEqual(self.list_of(self.wait_items())["selected"], [2, 3, 5, 7]))
        self.click(items, ADD_BUTTON)
        self.answer_question(UNKNOWN_ASKED, "Yes")
        first_bag = [(row, CATALOGUE[row]) for row in (7, 5, 3, 2)]
        wait_until(lambda: bag_of(save.read_bytes()) == first_bag, 15,
                   lambda: "the first add's bag, not %r" % bag_of(save.read_bytes()))
        after_first = save.read_bytes()
        # The same visit: another selection, with fewer records.
        items = self.wait_items()
        self.click_row(self.list_of(items), 11)
        eventually(lambda: self.assertEqual(self.list_of(self.wait_items())["selected"], [11]))
        self.click(items, ADD_BUTTON)
        wait_until(lambda: bag_of(save.read_bytes()) == [(11, CATALOGUE[11])], 15,
                   lambda: "the second add's bag, not %r" % bag_of(save.read_bytes()))
        after_second = save.read_bytes()
        self.click(items, BACK_BUTTON)
        self.main = self.wait_main(active=False)
        self.open_save(save)
        self.assertEqual(save.read_bytes(), after_second)
        kept = [path.read_bytes() for path in (self.backups / "history").iterdir() if path.is_file()]
        self.assertIn(after_first, kept)

    def test_a_restore_after_the_list_changed_restores_nothing(self):
        """The command line backs up other bytes while the list shows: the version chosen is gone."""
        save = self.save_copy()
        self.open_save(save)
        self.click(self.main, BACKUPS_BUTTON)
        backups = self.wait(BACKUPS_TITLE)
        rows = self.list_of(backups)["rows"]
        # Another program writes the save, then jichuan-save changes it: its open keeps those
        # bytes as the backup folder's copy, the first row's.
        data = bytearray(save.read_bytes())
        struct.pack_into("<i", data, 0xA2, 777)
        save.write_bytes(bytes(data))
        command = Path(BUILD) / "cli" / "jichuan-save.exe"
        done = subprocess.run(["wine", str(command), "set", windows_path(save), "--money", "4242"],
                              env=self.desktop.env, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done)
        changed = save.read_bytes()
        self.assertEqual(field(changed, 0xA2), 4242)
        backups = self.wait(BACKUPS_TITLE)
        self.click_row(self.list_of(backups), 0)
        self.click(backups, RESTORE_BUTTON)
        self.answer_question("确定把存档恢复到 %s 的版本吗？现在的存档会先备份。" % kept_time(rows[0]), "Yes")
        self.assertEqual(self.wait_for_message(then=BACKUPS_TITLE), "备份列表已变化，请重新选择")
        self.assertEqual(save.read_bytes(), changed)
        # The list shows what is kept now: the version the command line backed up is there.
        rows_now = self.list_of(self.wait(BACKUPS_TITLE))["rows"]
        self.assertEqual(len(rows_now), len(rows) + 1, rows_now)

    def test_a_version_too_short_to_be_a_save_is_not_restored(self):
        save = self.save_copy()
        original = save.read_bytes()
        self.open_save(save)
        history = self.backups / "history"
        history.mkdir(exist_ok=True)
        (history / "Save001.bin.20200101-000000").write_bytes(original[:100])
        self.click(self.main, BACKUPS_BUTTON)
        backups = self.wait(BACKUPS_TITLE)
        rows = self.list_of(backups)["rows"]
        short = [i for i, row in enumerate(rows) if "  100 字节" in row]
        self.assertEqual(len(short), 1, rows)
        self.click_row(self.list_of(backups), short[0])
        self.click(backups, RESTORE_BUTTON)
        self.assertEqual(self.wait_for_message(then=BACKUPS_TITLE),
                         "这个版本太短，不含完整的金钱和等级，不是可修改的存档，未恢复")
        self.assertEqual(save.read_bytes(), original)
        self.wait(BACKUPS_TITLE)

    def test_the_argument_opens_the_save_as_open_does(self):
        cases = [("Save001.bin", None), ("my saves/Save 002.bin", None), ("\u0141saves/Save003.bin", "short")]
        for name, outside in cases:
            with self.subTest(name=name):
                shutil.rmtree(self.backups, ignore_errors=True)
                save = self.scratch / name
                save.parent.mkdir(parents=True, exist_ok=True)
                data = bytearray(SAMPLE.read_bytes())
                struct.pack_into("<i", data, 0xA2, 4242)
                save.write_bytes(bytes(data))
                self.restart_with(windows_path(save))
                self.main = self.wait_main(active=False)
                box = self.wait_for_message()
                if outside and box != "存档打开成功":
                    self.assertEqual(box, "存档路径含有无法识别的字符，请将存档移到其他文件夹")
                    continue
                self.assertEqual(box, "存档打开成功")
                self.assertEqual(self.boxes()[0], ("4242", True))
                self.assertEqual((self.backups / save.name[-11:]).read_bytes(), bytes(data))
                self.main = self.wait_main(active=True)

    def test_of_several_arguments_the_first_opens_and_the_rest_are_said(self):
        first = self.save_copy("Save001.bin", changes=[(0xA2, 1001)])
        second = self.save_copy("Save002.bin", changes=[(0xA2, 1002)])
        # (arguments, messages in turn, money shown): an empty argument names no file.
        cases = [([windows_path(first), windows_path(second)],
                  ["一次只能打开一个存档，只打开了给出的第一个文件，其余未打开", "存档打开成功"], "1001"),
                 (["", windows_path(second)], ["存档打开成功"], "1002")]
        for arguments, messages, money in cases:
            with self.subTest(arguments=arguments):
                self.restart_with(*arguments)
                self.main = self.wait_main(active=False)
                for message in messages:
                    self.assertEqual(self.wait_for_message(), message)
                self.assertEqual(self.boxes()[0][0], money)

    def test_dropped_files_open_as_open_does(self):
        first = self.save_copy("Save001.bin", changes=[(0xA2, 1001)])
        second = self.save_copy("Save002.bin", changes=[(0xA2, 1002)])
        folder = self.scratch / "folder.bin"
        folder.mkdir()
        cases = [([second], ["存档打开成功"], "1002"),
                 ([first, second], ["一次只能打开一个存档，只打开拖入的第一个文件", "存档打开成功"], "1001"),
                 ([folder], ["存档打开失败"], "")]
        for paths, messages, money in cases:
            with self.subTest(paths=[p.name for p in paths]):
                self.drop_files(self.main, *paths)
                for message in messages:
                    self.assertEqual(self.wait_for_message(), message)
                self.assertEqual(self.boxes()[0][0], money)
        # One file whose name code page 936 cannot say: it opens by its short name, or the
        # player is told why not; it is never passed over without a word.
        outside = self.save_copy("\u0141.bin", changes=[(0xA2, 1003)])
        self.drop_files(self.main, outside)
        self.assertIn(self.wait_for_message(), ["存档打开成功", "存档路径含有无法识别的字符，请将存档移到其他文件夹"])

    def test_keys_of_the_main_window(self):
        save = self.save_copy()
        self.desktop.key("ctrl+o")
        self.desktop.wait_for_window(self.probe, "Open", process_alive=self.program.alive)
        self.desktop.key("Escape")
        self.main = self.wait_main()
        self.open_save(save)
        self.main = self.wait_main(active=True)
        # Tab into a box selects its text: typing replaces it. Ctrl+A does the same in a box.
        self.click(self.main, MONEY_BOX)
        self.desktop.key("Tab")
        self.desktop.type_text("7")
        self.desktop.key("ctrl+a")
        self.desktop.type_text("8")
        wait_until(lambda: self.boxes()[1][0] == "8", 15, lambda: "the first level to read 8: %r" % self.boxes())
        self.click(self.main, MONEY_BOX)
        self.desktop.key("ctrl+a")
        self.desktop.type_text("321")
        self.desktop.key("ctrl+s")
        changed = bytearray(save.read_bytes())
        struct.pack_into("<i", changed, 0xA2, 321)
        struct.pack_into("<i", changed, 0x150, 8)
        self.wait_for_bytes(save, bytes(changed))
        self.desktop.key("F1")
        self.wait(HELP_TITLE)
        self.desktop.key("Escape")
        self.main = self.wait_main()

    def test_every_function_from_the_keyboard(self):
        save = self.save_copy()
        original = save.read_bytes()
        windows = {"main": is_main, "items": lambda w: w["text"] == MAIN_TITLE and has_list(w),
                   "backups": lambda w: w["text"] == BACKUPS_TITLE, "help": lambda w: w["text"] == HELP_TITLE}
        help_back, item_list = 110, 100
        restored = []

        def opened():
            self.fill_open_dialog(save)
            self.assertEqual(self.wait_for_message(), "存档打开成功")

        def typed():
            self.desktop.type_text("777")
            self.wait_for_title(MAIN_TITLE + " - Save001.bin*")

        def stored():
            wait_until(lambda: field(save.read_bytes(), 0xA2) == 777, 15, lambda: "the money to be stored")
            self.wait_for_title(MAIN_TITLE + " - Save001.bin")

        def first_row_selected():
            eventually(lambda: self.assertEqual(self.list_of(self.wait_items())["selected"], [0]))

        def added():
            self.answer_question(UNKNOWN_ASKED, None, key="y")
            wait_until(lambda: bag_of(save.read_bytes()) == [(0, CATALOGUE[0])], 15,
                       lambda: "the bag %r to hold row 0" % bag_of(save.read_bytes()))

        def last_row_selected():
            count = len(self.list_of(self.wait(BACKUPS_TITLE))["rows"])
            self.desktop.key(*["Down"] * count)

            def selected():
                listing = self.list_of(self.wait(BACKUPS_TITLE))
                self.assertEqual(listing["selected"], [len(listing["rows"]) - 1])
            eventually(selected)

        def restore_answered():
            rows = self.list_of(self.wait(BACKUPS_TITLE, active=False))["rows"]
            time = kept_time(rows[-1])
            self.answer_question("确定把存档恢复到 %s 的版本吗？现在的存档会先备份。" % time, None, key="y")
            restored.append(self.wait_for_message())
            self.assertEqual(restored, ["存档已恢复到 %s 的版本" % time])

        def back_in_main():
            self.main = self.wait_main()

        # (window, keys, then, expected focus (in another window as a pair), effect): Tab and Shift+Tab walk the reading
        # order, Enter and Space press the focused button, and after every message box and
        # window the focus is back on the control that had it.
        script = [
            ("main", ["Tab"], None, MONEY_BOX, None),
            ("main", ["Tab"] * 5, None, OPEN_BUTTON, None),
            ("main", ["Return"], opened, OPEN_BUTTON, lambda: self.assertEqual(self.boxes()[0][0], str(field(original, 0xA2)))),
            # The fourth level's box is disabled (a character not joined): the walk passes it.
            ("main", ["shift+Tab"] * 4, None, MONEY_BOX, None),
            ("main", [], typed, MONEY_BOX, None),
            ("main", ["Tab"] * 5, None, SAVE_BUTTON, None),
            ("main", ["space"], stored, SAVE_BUTTON, None),
            ("main", ["Tab", "Return"], None, None, None),
            ("items", ["Tab", "Home"], first_row_selected, item_list, None),
            ("items", ["Tab", "Return"], added, ADD_BUTTON, None),
            ("items", ["Tab", "space"], back_in_main, ("main", ITEMS_BUTTON), None),
            ("main", ["Tab", "Return"], None, None, None),
            ("backups", ["Tab"], None, BACKUP_LIST, None),
            ("backups", [], last_row_selected, BACKUP_LIST, None),
            ("backups", ["Tab"], None, RESTORE_BUTTON, None),
            ("backups", ["Return"], restore_answered, None, None),
            ("main", [], None, BACKUPS_BUTTON, lambda: self.assertEqual(save.read_bytes(), original)),
            ("main", ["Tab", "Return"], None, None, None),
            ("help", ["Tab"], None, help_back, None),
            ("help", ["Return"], back_in_main, ("main", HELP_BUTTON), None),
        ]
        # Each row needs the ones before it: the first that fails ends the script.
        for number, (window, keys, then, focus, effect) in enumerate(script):
            self.wait(None, match=windows[window])
            if keys:
                self.desktop.key(*keys)
            if then:
                then()
            if focus is not None:
                after, focus = focus if isinstance(focus, tuple) else (window, focus)
                wait_until(lambda: any(windows[after](w) and w["focusId"] == focus
                                       for w in self.desktop.windows(self.probe)), 15,
                           lambda: "row %d: the focus on %d in the %s window: %r" % (number, focus, after, [
                               (w["text"], w["focusId"]) for w in self.desktop.windows(self.probe)]))
            if effect:
                effect()
        # Esc ends the program from the main window.
        self.desktop.key("Escape")
        self.assertEqual(self.program.wait_exit(), 0)

    def accessible(self, control):
        """What assistive tools are told of a control, through AccessibleObjectFromWindow."""
        out = subprocess.run(["wine", str(self.probe), "accessible", str(control["handle"])], env=self.desktop.env,
                             capture_output=True, timeout=60)
        answers = [json.loads(line) for line in out.stdout.decode().splitlines() if line.startswith("{")]
        self.assertEqual(len(answers), 1, out)
        return answers[0]

    def test_every_control_type_speaks_to_assistive_tools(self):
        save = self.save_copy()
        original = save.read_bytes()
        self.open_save(save)
        push_button, text, static_text, listing, list_item = 43, 42, 41, 33, 34
        label_money = [c for c in self.main["children"] if c["text"] == "金钱："][0]["id"]
        # (control, role, name, value, default action)
        rows = [
            (OPEN_BUTTON, push_button, "打开", None, "按下"),
            (ITEMS_BUTTON, push_button, "物品", None, "按下"),
            (MONEY_BOX, text, "金钱", str(field(original, 0xA2)), None),
            (LEVEL_BOXES[0], text, "云凡等级", str(field(original, 0x150)), None),
            (LEVEL_BOXES[3], text, "龙幽等级", "人物未出场", None),
            (label_money, static_text, "金钱：", None, None),
        ]
        for unit, role, name, value, action in rows:
            with self.subTest(unit=unit):
                told = self.accessible(child(self.main, unit))
                self.assertEqual((told["role"], told["name"], told["value"], told["defaultAction"]),
                                 (role, name, value, action))
        # The default action presses the button, as a click does.
        self.click(self.main, MONEY_BOX)
        self.desktop.key("ctrl+a")
        self.desktop.type_text("4321")
        self.wait_for_title(MAIN_TITLE + " - Save001.bin*")
        out = subprocess.run(["wine", str(self.probe), "accessible-press", str(child(self.main, SAVE_BUTTON)["handle"])],
                             env=self.desktop.env, capture_output=True, timeout=60)
        self.assertIn(b'"pressed":0', out.stdout, out)
        wait_until(lambda: field(save.read_bytes(), 0xA2) == 4321, 15, lambda: "the press to store the money")
        # The list: named by its window, one child a row, with its selected state.
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        shown = self.list_of(items)
        told = self.accessible(shown)
        self.assertEqual((told["role"], told["name"], told["childCount"]), (listing, MAIN_TITLE, len(CATALOGUE)))
        self.assertEqual([row["name"] for row in told["rows"]], shown["rows"])
        self.assertEqual({row["role"] for row in told["rows"]}, {list_item})
        selected = 0x2  # STATE_SYSTEM_SELECTED
        self.assertEqual([i for i, row in enumerate(told["rows"]) if row["state"] & selected], shown["selected"])
        self.assertTrue(shown["selected"])

    def test_the_bag_as_it_is_and_the_questions_before_it_is_replaced(self):
        # The sample's bag holds two catalogue items and one record the catalogue does not know.
        save = self.save_copy()
        before = save.read_bytes()
        held = [CATALOGUE.index(record_id) if record_id in CATALOGUE else None for _, record_id in bag_of(before)]
        self.assertIn(None, held)
        self.open_save(save)
        self.click(self.main, ITEMS_BUTTON)
        items = self.wait_items()
        self.assertEqual(self.list_of(items)["selected"], sorted(row for row in held if row is not None))
        names = self.list_of(items)["rows"]
        self.assertEqual(child(items, BAG_LINE)["text"], "物品栏中有 %d 件物品：%s" % (
            len(held), "、".join(names[row] if row is not None else "未知物品" for row in held)))
        self.desktop.screenshot(SHOTS / "item-window-bag.png")
        question = UNKNOWN_ASKED
        self.click(items, ADD_BUTTON)
        self.answer_question(question, "No")
        self.assertEqual(save.read_bytes(), before)
        # Nothing selected: the bag would be emptied, so that is asked first.
        for row in held:
            if row is not None:
                self.click_row(self.list_of(items), row, ctrl=True)
        eventually(lambda: self.assertEqual(self.list_of(self.wait_items())["selected"], []))
        self.click(items, ADD_BUTTON)
        self.answer_question("没有选中任何物品，加入物品会清空物品栏，是否继续？", "No")
        self.assertEqual(save.read_bytes(), before)
        self.click_row(self.list_of(items), 9)
        self.click(items, ADD_BUTTON)
        self.answer_question(question, "Yes")
        wait_until(lambda: bag_of(save.read_bytes()) == [(9, CATALOGUE[9])], 15,
                   lambda: "the bag %r" % bag_of(save.read_bytes()))
        eventually(lambda: self.assertEqual(child(self.wait_items(), BAG_LINE)["text"], "物品栏中有 1 件物品：" + names[9]))

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    SHOTS = Path(BUILD) / "screenshots"
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
