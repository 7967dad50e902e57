"""The frame's start-up and exit, on the real programs under Wine: the run-time error box,
exit codes, and whether the program's exit routine ran."""
import argparse
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Desktop, Program, build_paths, eventually, message_text, remove_dir, scratch_dir  # noqa: E402

ERROR_TITLE = "错误"
HEADING = "运行时出错!\r\n\r\n"
START_WINDOW_FAILED = HEADING + "错误信息：载入启动窗口失败\r\n"
DESCRIPTION_UNREADABLE = HEADING + "错误信息：载入窗口模板数据段出错!\r\n"
INDEX_BELOW_ONE = HEADING + "错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"

BUILD = None
SHOTS = None


def close_box_glyph(pixels, window_rect):
    """The dark pixels at the right end of a window's caption: the close box's glyph."""
    left, top, width, _ = window_rect
    right = left + width
    return {(x, y) for x in range(right - 32, right - 2) for y in range(top + 2, top + 24) if max(pixels.at(x, y)) < 100}


def picture(points):
    if not points:
        return "(no dark pixels)"
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return "\n".join("".join("#" if (x, y) in points else "." for x in range(min(xs), max(xs) + 1))
                     for y in range(min(ys), max(ys) + 1))


def cross_fault(points):
    """None when the dark pixels form a cross (both diagonals of a square box, nothing else);
    else what is wrong. Without the frame font Wine draws the letter "r" there instead."""
    if len(points) < 8:
        return "only %d dark pixels" % len(points)
    xs, ys = [x for x, _ in points], [y for _, y in points]
    left, top, width, height = min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)
    if width < 4 or abs(width - height) > 2:
        return "a %d x %d box, not a square one" % (width + 1, height + 1)
    for y in range(top, top + height + 1):
        down = left + (y - top) * width / height   # the diagonal from the top left
        up = left + width - (y - top) * width / height
        row = [x for x, yy in points if yy == y]
        if not any(abs(x - down) <= 1.5 for x in row) or not any(abs(x - up) <= 1.5 for x in row):
            return "row %d misses a diagonal" % (y - top)
        if any(min(abs(x - down), abs(x - up)) > 1.5 for x in row):
            return "row %d has ink off the diagonals" % (y - top)
    return None


class CloseBoxShapeTest(unittest.TestCase):
    """The close box check on glyphs read from Wine's screen, with and without the frame font."""
    CASES = [
        ("cross", ["#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"],
         None),
        ("letter r", ["#.##", "#...", "#...", "#...", "#...", "#...", "#..."], "a 4 x 7 box, not a square one"),
        ("square box", ["########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########"],
         "row 0 has ink off the diagonals"),
        ("nothing", [], "only 0 dark pixels"),
    ]

    def test_cross_and_not(self):
        for name, rows, fault in self.CASES:
            points = {(x, y) for y, row in enumerate(rows) for x, mark in enumerate(row) if mark == "#"}
            self.assertEqual(cross_fault(points), fault, name)


class FrameTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.paths = build_paths(BUILD)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.scratch = scratch_dir("frame")
        self.marker = self.scratch / "exit-routine.log"

    def tearDown(self):
        remove_dir(self.scratch)

    def marker_lines(self):
        return self.marker.read_text().splitlines() if self.marker.exists() else []

    def run_test_program(self, scenario):
        return Program(self.desktop, self.paths["frame_program"], scenario, "Z:" + str(self.marker).replace("/", "\\"))

    def expect_error_box(self, program, text, screenshot=None):
        box = self.desktop.wait_for_window(self.paths["probe"], ERROR_TITLE, process_alive=program.alive)
        self.assertEqual(message_text(box), text)
        self.assertEqual([c["text"] for c in box["children"] if c["class"].lower() == "button"], ["OK"])
        if screenshot:
            self.desktop.screenshot(screenshot)
        self.desktop.key("Return")
        self.assertEqual(program.wait_exit(), -1)

    def test_the_editor_starts_with_its_main_window_and_ends_with_zero_when_it_closes(self):
        editor = Program(self.desktop, self.paths["editor"])
        self.desktop.wait_for_window(self.paths["probe"], "霁川修改器", process_alive=editor.alive)
        self.desktop.screenshot(SHOTS / "main-window.png")
        self.desktop.key("Escape")
        self.assertEqual(editor.wait_exit(), 0)

    def test_the_window_frame_draws_its_close_box_as_a_cross(self):
        editor = Program(self.desktop, self.paths["editor"])
        window = self.desktop.wait_for_window(self.paths["probe"], "霁川修改器", process_alive=editor.alive)

        def cross():
            pixels = self.desktop.pixels(self.desktop.screenshot(SHOTS / "close-box.png"))
            points = close_box_glyph(pixels, window["rect"])
            fault = cross_fault(points)
            self.assertIsNone(fault, "the close box shows no cross (%s):\n%s" % (fault, picture(points)))

        eventually(cross)
        self.desktop.key("Escape")
        self.assertEqual(editor.wait_exit(), 0)

    def test_an_unreadable_window_description_is_refused_at_start(self):
        program = Program(self.desktop, Path(BUILD) / "tests" / "frame" / "broken_description_program.exe")
        self.expect_error_box(program, DESCRIPTION_UNREADABLE)

    def test_failed_start_window_skips_the_exit_routine(self):
        self.expect_error_box(self.run_test_program("start-window"), START_WINDOW_FAILED)
        self.assertEqual(self.marker_lines(), [])

    def test_numbered_error_shows_its_code_line_and_skips_the_exit_routine(self):
        self.expect_error_box(self.run_test_program("runtime-error"), INDEX_BELOW_ONE)
        self.assertEqual(self.marker_lines(), [])

    def test_orderly_exit_runs_the_exit_routine_once_with_code_zero(self):
        # No window is alive, so the message loop returns at once and the program ends.
        program = self.run_test_program("orderly")
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(self.marker_lines(), ["exit routine ran"])

    def test_exit_program_cleans_up_once_and_ends_with_its_code(self):
        program = self.run_test_program("exit-program")
        self.assertEqual(program.wait_exit(), 7)
        self.assertEqual(self.marker_lines(), ["exit routine ran"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--shots", default=None)
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    SHOTS = Path(arguments.shots or Path(BUILD) / "screenshots")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
