"""The frame's start-up and exit, on the real programs under Wine: the run-time error box,
exit codes, and whether the program's exit routine ran."""
import argparse
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Desktop, Program, build_paths, message_text, remove_dir, scratch_dir  # noqa: E402

ERROR_TITLE = "错误"
HEADING = "运行时出错!\r\n\r\n"
START_WINDOW_FAILED = HEADING + "错误信息：载入启动窗口失败\r\n"
DESCRIPTION_UNREADABLE = HEADING + "错误信息：载入窗口模板数据段出错!\r\n"
INDEX_BELOW_ONE = HEADING + "错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"

BUILD = None
SHOTS = None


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
