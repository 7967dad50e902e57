"""The loader, event dispatch and property access on the real frame under Wine, with a
test program of test-only types (tests/windows): creation order and child ids, z-order,
events blocked while a window is built, property clamps, reloading, and every run-time
error of dispatch with its message."""
import argparse
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Desktop, Program, eventually, message_text, remove_dir, scratch_dir, wait_until  # noqa: E402

TITLE = "装载测试"
HEADING = "运行时出错!\r\n\r\n错误信息："
INDEX_OUT_OF_RANGE = "窗口组件属性索引超出范围"
BUILD = None

# The controls of the start-up window in list order (z-order, topmost first), their
# child ids (100 for the first created, the last of the list) and their state.
CONTROLS = [("4", 140, True, True), ("3", 130, True, False), ("2", 120, False, True), ("1", 110, True, True),
            ("", 100, True, True)]


class LoaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        build = Path(BUILD)
        cls.program = build / "tests" / "windows" / "loader_test_program.exe"
        cls.probe = build / "tests" / "support" / "window_probe.exe"

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.scratch = scratch_dir("loader")
        self.log = self.scratch / "loader.log"

    def tearDown(self):
        remove_dir(self.scratch)

    def start(self, scenario):
        return Program(self.desktop, self.program, scenario, "Z:" + str(self.log).replace("/", "\\"))

    def lines(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def run_to_end(self, scenario):
        """Starts a scenario whose window closes by itself or by Esc; the log and exit code."""
        program = self.start(scenario)
        self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        self.desktop.key("Escape")
        code = program.wait_exit()  # the log is whole only once the program has ended
        return self.lines(), code

    def expect_error(self, scenario, message):
        program = self.start(scenario)
        box = self.desktop.wait_for_window(self.probe, "错误", process_alive=program.alive)
        self.assertEqual(message_text(box), HEADING + message + "\r\n")
        self.desktop.key("Return")
        self.assertEqual(program.wait_exit(), -1)

    def test_units_are_created_in_reverse_list_order_with_events_blocked(self):
        lines, code = self.run_to_end("plain")
        self.assertEqual(code, 0)
        created = [line for line in lines if line.startswith("create")]
        self.assertEqual(created, [
            "create window 06010000 blocked=1",
            "create control 16010005 child=100 blocked=1",
            "create control 16010001 child=110 blocked=1",
            "create control 16010002 child=120 blocked=1",
            "create control 16010003 child=130 blocked=1",
            "create control 16010004 child=140 blocked=1",
        ])
        # Created, moved and resized come after creation, unblocked; the window shows after event 0.
        events = [line for line in lines if line.startswith("event")]
        self.assertEqual(events, ["event main 0 blocked=0 visible=0", "event main 3", "event main 4"])
        self.assertEqual(lines[-1], "loop ended")

    def test_z_order_child_ids_visibility_and_disabling_follow_the_list(self):
        program = self.start("plain")
        window = self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        shown = [(c["text"], c["id"], c["visible"], c["enabled"]) for c in window["children"]]
        self.assertEqual(shown, CONTROLS)
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)

    def test_clicks_reach_handlers_through_copy_links_with_their_source(self):
        program = self.start("plain")
        window = self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        by_text = {c["text"]: c for c in window["children"]}
        for text in ("4", "1", "2", "3"):  # 2 is hidden and 3 disabled: no click reaches them
            x, y, width, height = by_text[text]["rect"]
            self.desktop.click(x + width // 2, y + height // 2)
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)
        clicks = [line for line in self.lines() if line.startswith("event click")]
        self.assertEqual(clicks, ["event click 16010004", "event click 16010001"])

    def test_an_event_of_a_unit_of_no_window_or_control_type_is_a_run_time_error(self):
        program = self.start("plain")
        window = self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        x, y, width, height = [c for c in window["children"] if c["id"] == 100][0]["rect"]
        self.desktop.click(x + width // 2, y + height // 2)
        box = self.desktop.wait_for_window(self.probe, "错误", process_alive=program.alive)
        self.assertEqual(message_text(box), HEADING + "引发事件的窗口组件无效\r\n")
        self.desktop.key("Return")
        self.assertEqual(program.wait_exit(), -1)

    def test_a_handler_that_destroys_its_window_while_created_ends_the_load(self):
        program = self.start("destroy-in-created")
        self.assertEqual(program.wait_exit(), 0)
        lines = self.lines()
        self.assertIn("destroyed alive=0", lines)
        self.assertNotIn("event main 3", lines)
        self.assertEqual(lines[-2:], ["loaded alive=0", "loop ended"])

    def test_a_window_closed_or_destroyed_while_created_ends_its_load_with_success(self):
        for scenario, expected in [
            # Closed later: moved and resized still come, and the loop closes it.
            ("close-in-created", ["close posted alive=1", "event main 3", "event main 4", "loaded alive=1",
                                  "loop ended"]),
            ("destroy-second-in-created", ["event second 0", "load second 1 alive=0", "second alive=0"]),
            ("close-second-in-created", ["event second 0", "load second 1 alive=1", "second alive=0"]),
        ]:
            with self.subTest(scenario):
                self.log.unlink(missing_ok=True)
                if scenario == "close-in-created":
                    program = self.start(scenario)
                    self.assertEqual(program.wait_exit(), 0)
                    lines = self.lines()
                else:
                    lines, code = self.run_to_end(scenario)
                    self.assertEqual(code, 0)
                self.assertEqual([line for line in lines if line in expected], expected)

    def test_a_double_click_on_a_button_that_loads_a_window_builds_it_once(self):
        program = self.start("double-click-load")
        window = self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        x, y, width, height = [c for c in window["children"] if c["text"] == "4"][0]["rect"]
        self.desktop.click(x + width // 2, y + height // 2, repeat=2)
        self.desktop.wait_for_window(self.probe, "第二窗口", process_alive=program.alive)
        wait_until(lambda: sum(line.startswith("load second") for line in self.lines()) == 2, 15,
                   lambda: "both clicks to load: %r" % self.lines())
        self.assertEqual(len([w for w in self.desktop.windows(self.probe) if w["text"] == "第二窗口"]), 1)
        self.desktop.key("Escape")
        self.desktop.wait_until_gone(self.probe, "第二窗口")
        self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)
        lines = self.lines()
        self.assertIn("second click queued=1", lines)
        # The second click runs inside the first one's Load, before anything is built.
        self.assertEqual([line for line in lines if line.startswith(("load second", "create window 06010011"))],
                         ["create window 06010011 blocked=1", "load second 1 depth=2", "load second 1 depth=1"])
        self.assertEqual(lines[-1], "loop ended")

    def test_destroy_without_the_immediate_flag_then_load_builds_a_window_that_stays(self):
        lines, code = self.run_to_end("destroy-then-load")
        self.assertEqual(code, 0)
        self.assertEqual([line for line in lines if line.startswith(("load second", "second alive"))],
                         ["load second 1", "load second 1", "second alive=1 new=1 first gone=1"])
        self.assertEqual(sum(line.startswith("create window 06010011") for line in lines), 2)
        self.assertEqual(sum(line == "event second 0" for line in lines), 2)

    def test_a_load_of_a_window_from_inside_its_own_build_answers_without_building(self):
        lines, code = self.run_to_end("load-while-built")
        self.assertEqual(code, 0)
        self.assertEqual([line for line in lines if line.startswith(("create window 06010011", "nested", "load second"))],
                         ["create window 06010011 blocked=1", "nested load 0", "load second 1 alive=1"])

    def test_the_going_of_a_window_not_in_its_slot_leaves_the_live_units_alone(self):
        lines, code = self.run_to_end("stray-window-goes")
        self.assertEqual(code, 0)
        self.assertIn("after stray window=1 control=1", lines)
        self.assertEqual(lines[-1], "loop ended")

    def test_a_close_request_waiting_before_a_rebuild_closes_the_window_and_builds_nothing(self):
        program = self.start("close-before-rebuild")
        self.assertEqual(program.wait_exit(), 0)
        lines = self.lines()
        after = lines[lines.index("rebuild asked") + 1:]
        self.assertEqual(after, ["after rebuild alive=0 control=0", "loop ended"])

    def test_loading_a_loaded_window_creates_nothing_and_a_destroyed_one_is_built_again(self):
        lines, code = self.run_to_end("reload")
        self.assertEqual(code, 0)
        self.assertIn("load main again 1", lines)
        self.assertEqual(sum(line.startswith("create window 06010000") for line in lines), 1)
        self.assertEqual([line for line in lines if line.startswith(("load second", "second alive"))],
                         ["load second 1 child=100", "second alive=0", "load second 1 child=100"])
        self.assertEqual(sum(line == "event second 0" for line in lines), 2)

    def test_a_modal_load_disables_the_other_windows_and_returns_when_it_closes(self):
        program = self.start("modal")
        self.desktop.wait_for_window(self.probe, "第二窗口", process_alive=program.alive)
        main = [w for w in self.desktop.windows(self.probe) if w["text"] == TITLE][0]
        self.assertFalse(main["enabled"])
        self.assertFalse(any(line.startswith("modal returned") for line in self.lines()))  # still in its loop
        self.desktop.key("Escape")
        self.desktop.wait_for_window(self.probe, TITLE, process_alive=program.alive)
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)
        self.assertIn("modal returned 1 main enabled=1", self.lines())

    def test_position_and_size_writes_are_clamped(self):
        lines, code = self.run_to_end("clamps")
        self.assertEqual(code, 0)
        self.assertIn("clamped 32627 -32627 0 32627", lines)
        self.assertIn("second width 100", lines)  # not loaded: the stored width

    def test_visible_on_the_window_hides_and_shows_it(self):
        lines, code = self.run_to_end("visible")
        self.assertEqual(code, 0)
        self.assertIn("hidden visible=0", lines)
        self.assertIn("shown visible=1", lines)

    def test_a_property_that_needs_a_new_window_rebuilds_the_control_in_place(self):
        lines, code = self.run_to_end("rebuild")
        self.assertEqual(code, 0)
        self.assertIn("rebuilt new=1 child=140", lines)

    def wait_for_log(self, predicate, what, timeout=30.0):
        """The log's lines, once predicate accepts them."""
        def ready():
            lines = self.lines()
            return lines if predicate(lines) else None
        return wait_until(ready, timeout, lambda: "%s; the log holds %r" % (what, self.lines()))

    def test_menus_cursors_and_shapes_of_a_window_of_the_frames_window_type(self):
        program = self.start("menus")
        window = self.desktop.wait_for_window(self.probe, "菜单测试", process_alive=program.alive)
        lines = self.wait_for_log(lambda lines: any(line.startswith("shape back") for line in lines), "the shapes")

        # The run of menu items becomes the menu: depth, separator, disabled, hidden and checked.
        self.assertEqual([line for line in lines if line.startswith("menu ") and not line.startswith("menu bar")], [
            'menu 0 "文件" drop-down',
            'menu 0/0 "打开\tCtrl+O"',
            "menu 0/1 separator",
            'menu 0/2 "禁用\tCtrl+D" grayed',
            'menu 0/3 "勾选" checked',
            'menu 1 "帮助"',
        ])
        # Shape 1 is the ellipse of the window rectangle, kept over a resize; 2 rounds the
        # corners; 0 takes the region away.
        shapes = {line.rsplit(" ", 2)[0]: line.rsplit(" ", 2)[1:] for line in lines if line.startswith("shape")}
        self.assertEqual(shapes["shape 0"], ["none", "0,0,0,0"])
        self.assertEqual(shapes["shape 1"][0], "complex")
        self.assertEqual(shapes["shape 1 wider"][0], "complex")
        box = lambda key: [int(value) for value in shapes[key][1].split(",")]
        self.assertAlmostEqual(box("shape 1")[2], 420, delta=1)
        self.assertAlmostEqual(box("shape 1")[3], 300, delta=1)
        self.assertAlmostEqual(box("shape 1 wider")[2], 500, delta=1)
        self.assertEqual(shapes["shape 2"][0], "complex")
        self.assertEqual(shapes["shape back to 0"], ["none", "0,0,0,0"])

        # A click on the bar opens the drop-down, a click on its first item raises that item's
        # event; shortcuts raise theirs, except for the disabled and the hidden item.
        bar = {int(line.split()[2]): [int(value) for value in line.split()[3:]]
               for line in lines if line.startswith("menu bar")}
        left, top, width, height = bar[0]
        self.desktop.click(left + width // 2, top + height // 2)
        self.desktop.wait_for_window(self.probe, match=lambda w: w["class"] == "#32768", active=False)
        self.desktop.click(left + width // 2, top + height + 12)
        self.wait_for_log(lambda lines: "event menu 26010025" in lines, "the menu item's event")
        self.desktop.key("ctrl+o", "ctrl+d", "ctrl+h", "F2")
        left, top, width, height = bar[1]
        self.desktop.click(left + width // 2, top + height // 2)
        menu_events = lambda lines: [line for line in lines if line.startswith("event menu")]
        self.wait_for_log(lambda lines: len(menu_events(lines)) >= 4, "four menu events")

        # Cursors: the file's cursor and the I-beam show over their units; writing index 7
        # destroys the file's cursor and shows the new one at once, and a rebuild keeps it.
        controls = {c["text"]: c["rect"] for c in window["children"]}
        for text, awaited in (("A", "rebuilt"), ("B", "cursor 16010032"), ("A", "cursor 16010031 ibeam")):
            x, y, width, height = controls[text]
            self.desktop.click(x + width // 2, y + height // 2)
            self.wait_for_log(lambda lines: any(line.startswith(awaited) for line in lines), awaited)
        self.desktop.key("Escape")
        self.desktop.wait_until_gone(self.probe, "菜单测试")
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)
        lines = self.lines()
        self.assertEqual(menu_events(lines), ["event menu 26010025"] * 2 + ["event menu 2601002A"] * 2)
        self.assertEqual([line for line in lines if line.startswith(("cursor", "old cursor", "rebuilt"))], [
            "cursor 16010031 file",
            "old cursor alive=0 now ibeam",
            "rebuilt new=1",
            "cursor 16010032 ibeam",
            "cursor 16010031 ibeam",
        ])

    def test_an_elliptic_window_shows_the_desktop_at_its_corners(self):
        program = self.start("shape")
        self.wait_for_log(lambda lines: any(line.startswith("shaped") for line in lines), "the shape")
        window = self.desktop.wait_for_window(self.probe, "菜单测试", process_alive=program.alive)
        left, top, width, height = window["rect"]
        inside = (left + width // 2, top + height // 2)
        outside = [(left + 2, top + 2), (left + width - 3, top + 2), (left + 2, top + height - 3),
                   (left + width - 3, top + height - 3)]

        def corners_show_the_desktop():
            shot = self.desktop.pixels(self.desktop.screenshot(self.scratch / "shape.png"))
            desktop = shot.at(1020, 10)  # no window of the scenario reaches there
            self.assertNotEqual(shot.at(*inside), desktop)
            self.assertEqual([shot.at(x, y) for x, y in outside], [desktop] * 4)
        eventually(corners_show_the_desktop)
        self.desktop.key("Escape")
        self.desktop.wait_until_gone(self.probe, "菜单测试")
        self.desktop.key("Escape")
        self.assertEqual(program.wait_exit(), 0)

    def test_dispatch_errors_end_the_program_with_their_messages(self):
        for scenario, message in [
            ("error-event-window", "未找到引发事件的窗口"),
            ("error-event-unit", "未找到引发事件的窗口组件"),
            ("error-property-window", "未载入欲访问窗口组件所在的窗口"),
            ("error-not-loaded", "指定窗口尚未载入"),
            ("error-method", "指定窗口或窗口组件不存在或尚未载入"),
            ("error-index-read-negative", INDEX_OUT_OF_RANGE),
            ("error-index-write-negative", INDEX_OUT_OF_RANGE),
            ("error-index-read-past", INDEX_OUT_OF_RANGE),
            ("error-index-write-past", INDEX_OUT_OF_RANGE),
            ("error-start-window", "载入启动窗口失败"),
            ("error-handler-outside", "载入窗口模板数据段出错!"),
        ]:
            with self.subTest(scenario):
                self.expect_error(scenario, message)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
