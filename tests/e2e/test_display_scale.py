"""The windows at display scales: the prefix's DPI set to 96, 120, 144 and 192 (and put
back afterwards, also when a test fails), then the editor and the controls test program
run under Wine and checked through the system, by clicks at scaled places and by
screenshots. Units are the description's pixels at 96 DPI."""
import argparse
import contextlib
import hashlib
import json
import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ROOT, SCREEN, Desktop, Program, build_paths, remove_dir, scratch_dir, wait_until  # noqa: E402
from test_controls import ControlsProgram  # noqa: E402

BUILD = None
SHOTS = None
RECORD = False
EDITOR = None  # another build's editor, for --record

DPIS = [96, 120, 144, 192]
MAIN_TITLE = "霁川修改器"
HELP_TITLE = "使用说明"
MAIN, ITEMS, HELP = "main", "item", "help"
# The screens at 96 DPI as the editor showed them before it scaled anything: a digest of
# each window's pixels, recorded with --record from that build.
UNSCALED_SCREENS = Path(__file__).resolve().parent / "unscaled_screens.json"

CONTROLS_MAIN = 0x52010001
CUT_OUT, LIST, EDIT_1, EDIT_2, SUPER = 0x16010001, 0x1601000A, 0x1601000B, 0x1601000C, 0x16010009


def scaled(units, dpi):
    """Units in pixels at `dpi`, rounded to the nearest, halves away from zero."""
    product = units * dpi
    return (product + 48) // 96 if product >= 0 else -((-product + 48) // 96)


def units_of(source):
    """(unit id, type, (left, top, width, height)) of every unit of a window source that
    has a place on it (a shortcut has none), in list order; the window's own unit first."""
    units = []
    for block in re.split(r"^\[unit ", Path(source).read_text(encoding="utf-8"), flags=re.M)[1:]:
        unit_id = int(block.split("]", 1)[0], 16)
        kind = re.search(r"^type = (\S+)", block, re.M).group(1)
        place = re.search(r"^rectangle = \(([^)]*)\)", block, re.M)
        if place is None:
            continue
        rectangle = tuple(int(n) for n in place.group(1).split(","))
        units.append((unit_id, kind, rectangle))
    return units


def controls_by_child_id(source):
    """The controls of a window source by the child id the loader gives them: 100 for the
    last of the list, 110 for the one before, and so on."""
    controls = units_of(source)[1:]
    return {100 + 10 * created: unit for created, unit in enumerate(reversed(controls))}


WINDOW_SOURCES = {MAIN: ROOT / "resources" / "main.window", ITEMS: ROOT / "resources" / "item.window",
                  HELP: ROOT / "resources" / "help.window"}


# --- the prefix's DPI ---------------------------------------------------------------------

DPI_KEY = r"HKCU\Control Panel\Desktop"


def wine(env, *args):
    return subprocess.run(["wine", *args], env=env, capture_output=True, timeout=120)


def restart_wine_server(env):
    # The server writes the registry to the prefix when it goes; the next one reads it.
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)


def read_log_pixels(env):
    out = wine(env, "reg", "query", DPI_KEY, "/v", "LogPixels").stdout.decode("utf-8", "replace")
    found = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out)
    return int(found.group(1), 16) if found else None


def write_log_pixels(env, value):
    if value is None:
        wine(env, "reg", "delete", DPI_KEY, "/v", "LogPixels", "/f")
    else:
        wine(env, "reg", "add", DPI_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f")


def saved_setting_file(env):
    return Path(env["WINEPREFIX"]) / ".jichuan-dpi-before-test"


def put_back_interrupted_setting(env):
    """A run stopped before it could put the DPI back left the setting it found beside the
    prefix: it goes back first, so that other tests run at 96 again."""
    saved = saved_setting_file(env)
    if saved.exists():
        write_log_pixels(env, json.loads(saved.read_text())["LogPixels"])
        restart_wine_server(env)
        saved.unlink()


@contextlib.contextmanager
def prefix_dpi(env, dpi):
    """The prefix at `dpi` for the length of the block; the setting found is put back after."""
    put_back_interrupted_setting(env)
    before = read_log_pixels(env)
    saved_setting_file(env).write_text(json.dumps({"LogPixels": before}))
    try:
        write_log_pixels(env, dpi)
        restart_wine_server(env)
        if read_log_pixels(env) != dpi:
            raise AssertionError("the prefix's LogPixels did not take %d" % dpi)
        yield
    finally:
        write_log_pixels(env, before)
        restart_wine_server(env)
        saved_setting_file(env).unlink()


def wine_env():
    from harness import wine_environment
    import os
    return wine_environment(os.environ.get("JICHUAN_TEST_DISPLAY", ""))


# --- the checks ---------------------------------------------------------------------------

class ScaledWindowsTest(unittest.TestCase):
    """The editor's three windows at each DPI."""

    @classmethod
    def setUpClass(cls):
        cls.paths = build_paths(BUILD)
        if EDITOR:
            cls.paths["editor"] = Path(EDITOR)
        cls.env = wine_env()

    def wait_window(self, desktop, program, kind):
        def matches(window):
            lists = any(c["class"] == "Jichuan.ListBox" for c in window["children"])
            if kind == HELP:
                return window["text"] == HELP_TITLE
            return window["text"] == MAIN_TITLE and window["class"] != "#32770" and lists == (kind == ITEMS)
        return desktop.wait_for_window(self.paths["probe"], process_alive=program.alive, match=matches)

    def check_layout(self, window, kind, dpi):
        """The window has the scaled size, starts where its scaled size puts it, and each
        control sits at its scaled rectangle within a pixel."""
        own = units_of(WINDOW_SOURCES[kind])[0][2]
        width, height = scaled(own[2], dpi), scaled(own[3], dpi)
        self.assertEqual(window["rect"][2:], [width, height], kind)
        # Centred on the work area (the whole virtual desktop), or at its top left when larger.
        if kind == MAIN:
            self.assertEqual(window["rect"][:2], [max(0, (SCREEN[0] - width) // 2), max(0, (SCREEN[1] - height) // 2)])
        client_left, client_top = window["client"][:2]
        children = {c["id"]: c for c in window["children"]}
        for child_id, (unit_id, kind_name, rectangle) in controls_by_child_id(WINDOW_SOURCES[kind]).items():
            if kind_name == "CommonDlg":
                continue  # never shown
            left, top, w, h = children[child_id]["rect"]
            placed = [left - client_left, top - client_top, w, h]
            expected = [scaled(n, dpi) for n in rectangle]
            for got, wanted in zip(placed, expected):
                self.assertLessEqual(abs(got - wanted), 1, "%s unit %08X at %r, not %r" % (kind, unit_id, placed, expected))

    def click_unit(self, desktop, window, kind, unit_id, dpi):
        """A click at the middle of the unit's rectangle, placed from its units. False when
        that is off the screen (a window larger than the screen), and nothing is clicked."""
        rectangle = next(r for u, _, r in units_of(WINDOW_SOURCES[kind]) if u == unit_id)
        x = window["client"][0] + scaled(rectangle[0] + rectangle[2] // 2, dpi)
        y = window["client"][1] + scaled(rectangle[1] + rectangle[3] // 2, dpi)
        if not (0 <= x < SCREEN[0] and 0 <= y < SCREEN[1]):
            return False
        desktop.click(x, y)
        return True

    def bring_on_screen(self, desktop, program, window, kind, unit_id, dpi):
        """The window, dragged by its caption as a person would until the unit's middle is
        on the screen (a window larger than the screen starts at its top left)."""
        rectangle = next(r for u, _, r in units_of(WINDOW_SOURCES[kind]) if u == unit_id)
        x = window["client"][0] + scaled(rectangle[0] + rectangle[2] // 2, dpi)
        if x < SCREEN[0] - 20:
            return window
        caption = (SCREEN[0] // 2 + 100, (window["rect"][1] + window["client"][1]) // 2)
        left = window["rect"][0]
        distance = x - (SCREEN[0] - 60)
        desktop.drag(caption, (caption[0] - distance, caption[1]), lambda: self.windows_seen(desktop))
        return wait_until(lambda: next((w for w in self.windows_seen(desktop)
                                        if w["handle"] == window["handle"] and w["rect"][0] < left), None),
                          15, lambda: "the %s window to move left" % kind)

    def windows_seen(self, desktop):
        return desktop.windows(self.paths["probe"])

    def test_windows_are_laid_out_at_each_dpi_and_clicks_at_scaled_places_reach_their_buttons(self):
        row_text_heights = {}
        for dpi in DPIS:
            with self.subTest(dpi=dpi), prefix_dpi(self.env, dpi), Desktop() as desktop:
                program = Program(desktop, self.paths["editor"])
                main = self.wait_window(desktop, program, MAIN)
                self.check_layout(main, MAIN, dpi)
                main = self.bring_on_screen(desktop, program, main, MAIN, 0x1601284C, dpi)
                self.assertTrue(self.click_unit(desktop, main, MAIN, 0x1601284C, dpi))  # 帮助
                help_window = self.wait_window(desktop, program, HELP)
                self.check_layout(help_window, HELP, dpi)
                if not self.click_unit(desktop, help_window, HELP, 0x16012857, dpi):  # the super button back
                    desktop.key("Escape")  # below the screen's edge at 192 DPI
                desktop.wait_until_gone(self.paths["probe"], HELP_TITLE)
                main = self.wait_window(desktop, program, MAIN)
                self.assertTrue(self.click_unit(desktop, main, MAIN, 0x16010010, dpi))  # 物品
                items = self.wait_window(desktop, program, ITEMS)
                self.check_layout(items, ITEMS, dpi)
                listing = next(c for c in items["children"] if c["class"] == "Jichuan.ListBox")
                # A row is the font's height plus the spacing of 8 units, both scaled.
                row_text_heights[dpi] = listing["itemHeight"] - scaled(8, dpi)
                self.assertTrue(self.click_unit(desktop, items, ITEMS, 0x1601283C, dpi))  # back
                self.wait_window(desktop, program, MAIN)
                program.kill()
        for dpi in DPIS:
            with self.subTest(font_at=dpi):
                self.assertLessEqual(abs(row_text_heights[dpi] - row_text_heights[96] * dpi / 96), 2,
                                     "row text heights %r" % row_text_heights)

    def test_at_96_dpi_the_screens_are_those_of_the_unscaled_editor(self):
        recorded = json.loads(UNSCALED_SCREENS.read_text()) if UNSCALED_SCREENS.exists() and not RECORD else None
        seen = {}
        with prefix_dpi(self.env, 96), Desktop() as desktop:
            program = Program(desktop, self.paths["editor"])
            main = self.wait_window(desktop, program, MAIN)
            seen[MAIN] = self.window_pixels(desktop, main, MAIN)
            self.click_unit(desktop, main, MAIN, 0x1601284C, 96)
            help_window = self.wait_window(desktop, program, HELP)
            seen[HELP] = self.window_pixels(desktop, help_window, HELP)
            desktop.key("Escape")
            main = self.wait_window(desktop, program, MAIN)
            self.click_unit(desktop, main, MAIN, 0x16010010, 96)
            items = self.wait_window(desktop, program, ITEMS)
            seen[ITEMS] = self.window_pixels(desktop, items, ITEMS)
            program.kill()
        if RECORD:
            UNSCALED_SCREENS.write_text(json.dumps(seen, indent=2, sort_keys=True) + "\n")
            return
        self.assertIsNotNone(recorded, "no recorded screens in %s" % UNSCALED_SCREENS)
        self.assertEqual(seen, recorded, "screenshots in %s" % SHOTS)

    def window_pixels(self, desktop, window, kind):
        """The digest of the window's pixels once two screenshots in a row agree on them
        (the last paint has reached the screen), with the window's rectangle."""
        left, top, width, height = window["rect"]
        previous = [None]

        def settled():
            shot = desktop.pixels(desktop.screenshot(SHOTS / ("scale-96-%s.png" % kind)))
            digest = hashlib.sha256(bytes(b for _, _, rgb in shot.region(left, top, width, height) for b in rgb))
            same = digest.hexdigest() == previous[0]
            previous[0] = digest.hexdigest()
            return previous[0] if same else None

        return {"rect": window["rect"], "sha256": wait_until(settled, 20, lambda: "the %s window to settle" % kind)}


class ScaleChangeTest(unittest.TestCase):
    """The controls test program's window, at a DPI and after a change of DPI."""

    @classmethod
    def setUpClass(cls):
        cls.paths = build_paths(BUILD)
        cls.env = wine_env()

    def setUp(self):
        self.scratches = []

    def tearDown(self):
        for scratch in self.scratches:
            remove_dir(scratch)

    def start(self, desktop):
        # A log of its own for each start: answers are numbered from 1 again.
        self.scratches.append(scratch_dir("scale"))
        program = ControlsProgram(desktop, self.paths["controls_program"], self.scratches[-1])
        desktop.wait_for_window(self.paths["probe"], "控件测试", process_alive=program.process.alive)
        return program

    def units(self):
        return {u: r for u, _, r in units_of(ROOT / "tests" / "controls" / "controls.window")}

    def check_units(self, program, dpi):
        """Every control at its scaled rectangle within a pixel, and its Left, Top, Width
        and Height read back in units exactly."""
        client = [int(n) for n in program.ask("client-rect", hex(CONTROLS_MAIN), "0x0").split()]
        for unit, rectangle in self.units().items():
            if unit in (0x06010000, 0x1601000E):
                continue  # the window itself, the dialog that never shows
            left, top, width, height = (int(n) for n in program.ask("window-rect", hex(CONTROLS_MAIN), hex(unit)).split())
            placed = [left - client[0], top - client[1], width, height]
            expected = [scaled(n, dpi) for n in rectangle]
            self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(placed, expected)),
                            "%08X at %r, not %r at %d DPI" % (unit, placed, expected, dpi))
            read = [int(program.ask("get-number", hex(CONTROLS_MAIN), hex(unit), index)) for index in range(4)]
            self.assertEqual(read, list(rectangle), "%08X at %d DPI" % (unit, dpi))
        return client

    def test_units_fonts_and_clicks_at_each_dpi(self):
        font_heights = {}
        for dpi in DPIS:
            with self.subTest(dpi=dpi), prefix_dpi(self.env, dpi), Desktop() as desktop:
                program = self.start(desktop)
                client = self.check_units(program, dpi)
                # A width written in units shows scaled and reads back as written.
                program.ask("set-number", hex(CONTROLS_MAIN), hex(EDIT_2), 2, 101)
                width = int(program.ask("window-rect", hex(CONTROLS_MAIN), hex(EDIT_2)).split()[2])
                self.assertEqual(width, scaled(101, dpi))
                self.assertEqual(program.ask("get-number", hex(CONTROLS_MAIN), hex(EDIT_2), 2), "101")
                font_heights[dpi] = int(program.ask("font-height", hex(CONTROLS_MAIN), hex(LIST)))
                # The cut-out button is only its orange middle: a click 30 units in from its
                # corner reaches it only where the shape was scaled with the picture.
                x, y, _, _ = self.units()[CUT_OUT]
                desktop.click(client[0] + scaled(x + 30, dpi), client[1] + scaled(y + 30, dpi))
                program.wait_event(0, CUT_OUT)
                program.process.kill()
        for dpi in DPIS:
            with self.subTest(font_at=dpi):
                self.assertLessEqual(abs(font_heights[dpi] - scaled(font_heights[96], dpi)), 1, font_heights)

    def test_a_change_of_dpi_lays_the_window_out_again_and_keeps_text_selection_and_focus(self):
        with prefix_dpi(self.env, 96), Desktop() as desktop:
            program = self.start(desktop)
            client = self.check_units(program, 96)
            x, y, width, height = self.units()[EDIT_1]
            desktop.click(client[0] + x + width // 2, client[1] + y + height // 2)
            desktop.key("End", "shift+Home")
            desktop.type_text("2718")
            desktop.key("shift+Left", "shift+Left")
            program.sync()
            before = (program.ask("get-text", hex(CONTROLS_MAIN), hex(EDIT_1), 8),
                      program.ask("text-selection", hex(CONTROLS_MAIN), hex(EDIT_1)),
                      program.ask("focus", hex(CONTROLS_MAIN)))
            self.assertEqual(before[:2], ("[2718]", "2 4"))
            list_font = int(program.ask("font-height", hex(CONTROLS_MAIN), hex(LIST)))
            for dpi in (144, 192, 96):
                with self.subTest(dpi=dpi):
                    self.assertEqual(program.ask("dpi-changed", hex(CONTROLS_MAIN), dpi), str(dpi))
                    self.check_units(program, dpi)
                    self.assertEqual(int(program.ask("font-height", hex(CONTROLS_MAIN), hex(LIST))),
                                     scaled(list_font, dpi))
                    after = (program.ask("get-text", hex(CONTROLS_MAIN), hex(EDIT_1), 8),
                             program.ask("text-selection", hex(CONTROLS_MAIN), hex(EDIT_1)),
                             program.ask("focus", hex(CONTROLS_MAIN)))
                    self.assertEqual(after, before)
            program.process.kill()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--record", action="store_true",
                        help="write the 96 DPI screens of this build as the recorded ones")
    parser.add_argument("--editor", help="the editor to run in place of the build's own")
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    RECORD = arguments.record
    EDITOR = arguments.editor
    SHOTS = Path(BUILD) / "screenshots"
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
