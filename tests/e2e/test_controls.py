"""The window type and the six control types on the real frame under Wine, driven by real
mouse and key events (xdotool) and checked through the program's own answers and by
pixels of screenshots. The program is tests/controls/controls_test_program.exe over the
test description tests/controls/controls.window and drag.window."""
import argparse
import itertools
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Desktop, Program, build_paths, eventually, remove_dir, scratch_dir, wait_until  # noqa: E402

BUILD = None
SHOTS = None

MAIN = 0x52010001
MAIN_OWN = 0x06010000
DRAG = 0x52010012
DRAG_OWN = 0x06010011
DRAG_LABEL = 0x16010010   # word-wrapped, over the tiled background
CUT_OUT = 0x16010001      # picture button with a transparent colour, on top of BENEATH
BENEATH = 0x16010002
STATES = 0x16010003       # picture button with all four pictures
TOGGLE = 0x16010004
PLAIN_LABEL = 0x16010005
SUNKEN_LABEL = 0x16010006
RAISED_LABEL = 0x16010007
SHADOW_LABEL = 0x16010008
SUPER = 0x16010009
LIST = 0x1601000A
EDIT_1 = 0x1601000B
EDIT_2 = 0x1601000C
EDIT_3 = 0x1601000D       # no tab stop
DIALOG = 0x1601000E
SUPER_DISABLED = 0x1601000F
CLOSING = 0x52010020
CLOSING_SUPER = 0x16010022  # its lost-focus handler closes the window at once
CLOSING_EDIT = 0x16010023
SORTED_LIST = 0x16010024

COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT = 15, 16, 20

STATE_COLOURS = {"normal": (220, 30, 30), "hover": (30, 200, 30), "pressed": (30, 30, 220),
                 "disabled": (128, 128, 128)}
QUADRANTS = {"top left": (200, 40, 40), "top right": (40, 160, 40), "bottom left": (40, 40, 200),
             "bottom right": (220, 200, 40)}
TILE_MARKER, TILE_REST, DRAG_BACK = (250, 120, 20), (150, 220, 230), (90, 90, 140)


def near(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def centroid(points):
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


class ControlsProgram:
    """The test program: its event log, and commands answered in that log."""

    def __init__(self, desktop, exe, scratch):
        self.log = scratch / "controls.log"
        self.commands = scratch / "controls.commands"
        self.commands.write_text("")
        self.counter = itertools.count(1)
        self.process = Program(desktop, exe, self.windows_path(self.log), self.windows_path(self.commands))
        self.wait_for_line(lambda line: line == "started", 60)

    @staticmethod
    def windows_path(path):
        return "Z:" + str(path).replace("/", "\\")

    def lines(self):
        return self.log.read_text(encoding="utf-8", errors="replace").splitlines() if self.log.exists() else []

    def wait_for_line(self, matches, timeout=15.0):
        def found():
            line = next((line for line in self.lines() if matches(line)), None)
            if line is None and not self.process.alive():
                raise AssertionError("the controls test program ended")
            return line

        return wait_until(found, timeout, lambda: "a line in the log; it ends with %r" % self.lines()[-10:])

    def send(self, *words):
        number = next(self.counter)
        with open(self.commands, "a", encoding="utf-8") as file:
            file.write("%d %s\n" % (number, " ".join(str(word) for word in words)))
        return number

    def answer(self, number, timeout=15.0):
        prefix = "answer %d " % number
        return self.wait_for_line(lambda line: line.startswith(prefix), timeout)[len(prefix):]

    def ask(self, *words):
        return self.answer(self.send(*words))

    def sync(self):
        """Returns once the program has handled the input given so far and painted for it."""
        if self.ask("sync") != "done":
            raise AssertionError("the program does not know the sync command")

    def rect(self, verb, window, unit=0, *more):
        return [int(part) for part in self.ask(verb, hex(window), hex(unit), *more).split()]

    def events(self):
        """(event index, unit id) of every event a handler saw, in order."""
        return [(int(parts[1]), int(parts[2], 16)) for parts in (line.split() for line in self.lines())
                if parts and parts[0] == "event"]

    def wait_event(self, index, unit, count=1, timeout=10.0):
        wait_until(lambda: self.events().count((index, unit)) >= count, timeout,
                   lambda: "event %d of %08X %d times; seen %r" % (index, unit, count, self.events()))

    def system_colour(self, index):
        return tuple(int(part) for part in self.ask("system-colour", index).split())


class ControlsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.paths = build_paths(BUILD)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.witnesses = 0
        self.witness_pixels = None
        self.scratch = scratch_dir("controls")
        self.program = ControlsProgram(self.desktop, self.paths["controls_program"], self.scratch)
        self.desktop.wait_for_window(self.paths["probe"], "控件测试", process_alive=self.program.process.alive)
        self.client = self.program.rect("client-rect", MAIN)

    def tearDown(self):
        self.program.process.kill()
        remove_dir(self.scratch)

    def test_each_control_runs_its_own_class_procedure(self):
        # The edit box, list box and super button are superclasses of the system's
        # controls, so their state is there from the first message on: no subclass.
        cases = [(EDIT_1, "EditBox"), (LIST, "Jichuan.ListBox"), (SUPER, "SuperBtn"), (STATES, "PicBtn"),
                 (PLAIN_LABEL, "TransLabel")]
        for unit, expected in cases:
            with self.subTest(unit="%08X" % unit):
                self.assertEqual(self.program.ask("window-class", hex(MAIN), hex(unit)), expected + " own")

    # --- helpers ---------------------------------------------------------------------
    def screen_point(self, unit, x, y, window=MAIN):
        """A point given in a unit's client coordinates, on the screen."""
        left, top, _, _ = self.program.rect("client-rect", window, unit)
        return left + x, top + y

    def move(self, point):
        self.desktop.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
        self.program.sync()

    def press(self):
        self.desktop.xdotool("mousedown", "1")
        self.program.sync()

    def release(self):
        self.desktop.xdotool("mouseup", "1")
        self.program.sync()

    def click(self, point, *modifiers):
        self.move(point)
        if modifiers:
            self.desktop.xdotool("keydown", *modifiers)
        self.desktop.xdotool("click", "1")
        if modifiers:
            self.desktop.xdotool("keyup", *modifiers)
        self.program.sync()

    def shot(self, name):
        return self.desktop.pixels(self.desktop.screenshot(SHOTS / ("controls-%s.png" % name)))

    def on_screen(self, name):
        """A screenshot once all that the program drew so far is on the screen: Wine copies a
        window's drawing to the display later, so a new text drawn after it (in 编辑框3, which
        no test looks at) must show first."""
        self.program.sync()
        region = self.program.rect("client-rect", MAIN, EDIT_3)
        if self.witness_pixels is None:
            self.witness_pixels = self.shot(name).region(*region)
        self.witnesses += 1
        self.program.ask("set-text", hex(MAIN), hex(EDIT_3), 8, str(self.witnesses))
        previous = self.witness_pixels

        def witness_shown():
            pixels = self.shot(name)
            shown = pixels.region(*region)
            return (pixels, shown) if shown != previous else None

        pixels, self.witness_pixels = wait_until(witness_shown, 15, lambda: "the text %d in 编辑框3" % self.witnesses)
        return pixels

    def wait_colour(self, name, point, expected):
        """Waits until the pixel at a screen point shows a colour; says what it showed last."""
        def shows():
            colour = self.shot(name).at(*point)
            self.assertEqual(colour, expected, "%s at %r" % (name, point))

        eventually(shows)

    def focus(self):
        return self.program.ask("focus", hex(MAIN))

    def wait_focus(self, unit, after):
        eventually(lambda: self.assertEqual(self.focus(), "%08X" % unit, "the focus after %s" % after))

    # --- the window ------------------------------------------------------------------
    def test_window_is_centred_and_shows_its_icon(self):
        self.assertEqual(self.program.rect("window-rect", MAIN), [222, 146, 579, 475])
        # The icon file's one 256 x 256 PNG entry serves as large and small icon.
        self.assertEqual(self.program.ask("icons", hex(MAIN)), "256x256 256x256")

        def icon_shown():
            pixels = self.shot("window")
            caption_left, caption_top = 222 + 3, 146 + 3
            dark = [p for p in pixels.region(caption_left, caption_top, 18, 18) if sum(p[2]) < 300]
            self.assertGreater(len(dark), 30, "the caption shows no icon")

        eventually(icon_shown)
        # The loader raised 0, 3 and 4; showing the window moved and sized nothing.
        self.assertEqual(self.program.events(), [(0, MAIN_OWN), (3, MAIN_OWN), (4, MAIN_OWN)])

    def test_background_is_stretched_over_the_client_area(self):
        left, top, width, height = self.client
        # The quadrants meet at the middle of the client area, not at the picture's 512, 384.
        probes = [("top left", 200, 40), ("top right", 550, 150), ("bottom left", 200, 420),
                  ("bottom right", 450, 400), ("bottom left", width // 2 - 10, height - 10),
                  ("bottom right", width // 2 + 10, height - 10), ("top left", 200, height // 2 - 10),
                  ("bottom left", 200, height // 2 + 10)]

        def stretched():
            pixels = self.shot("stretched")
            for quadrant, x, y in probes:
                self.assertTrue(near(pixels.at(left + x, top + y), QUADRANTS[quadrant]),
                                "%s at %d, %d: %r" % (quadrant, x, y, pixels.at(left + x, top + y)))

        eventually(stretched)

    def load_drag_window(self):
        self.assertEqual(self.program.ask("load", hex(DRAG)), "true")
        self.desktop.wait_for_window(self.paths["probe"], "拖动测试")
        return self.program.rect("client-rect", DRAG)

    def test_picture_modes_tile_centre_and_stretch(self):
        left, top, width, height = self.load_drag_window()
        centred_left, centred_top = (width - 96) // 2, (height - 80) // 2
        modes = [
            # (PictureMode, [(x, y, colour)]) in client coordinates of the second window
            (1, [(8, 8, TILE_MARKER), (50, 50, TILE_REST), (96 + 8, 8, TILE_MARKER), (8, 80 + 8, TILE_MARKER),
                 (96 * 4 + 8, 80 * 3 + 8, TILE_MARKER), (96 * 4 + 50, 80 * 3 + 50, TILE_REST)]),
            (0, [(8, 8, TILE_MARKER), (50, 50, TILE_REST), (96 + 8, 8, DRAG_BACK), (8, 80 + 8, DRAG_BACK)]),
            (2, [(centred_left + 8, centred_top + 8, TILE_MARKER), (centred_left + 60, centred_top + 60, TILE_REST),
                 (8, 8, DRAG_BACK), (width - 8, height - 8, DRAG_BACK)]),
            (3, [(width // 6, height // 5, TILE_MARKER), (width * 4 // 5, height * 4 // 5, TILE_REST),
                 (width - 4, height - 4, TILE_REST)]),
        ]
        label_left, label_top, label_width, label_height = self.program.rect("client-rect", DRAG, DRAG_LABEL)

        def drawn(mode, probes):
            pixels = self.shot("picture-mode-%d" % mode)
            for x, y, colour in probes:
                self.assertTrue(near(pixels.at(left + x, top + y), colour),
                                "mode %d at %d, %d: %r" % (mode, x, y, pixels.at(left + x, top + y)))
            # The label over the new face draws its text again, wrapped onto a second line.
            glyphs = [(x, y) for x, y, c in pixels.region(label_left, label_top, label_width, label_height)
                      if max(c) < 60]
            self.assertGreater(len(glyphs), 50, "mode %d hides the label" % mode)
            self.assertGreater(max(y for x, y in glyphs) - min(y for x, y in glyphs), 16, "the text does not wrap")

        for mode, probes in modes:
            self.program.ask("set-number", hex(DRAG), hex(DRAG_OWN), 12, mode)
            eventually(lambda: drawn(mode, probes))

    def test_dragging_the_client_area_moves_the_window(self):
        self.load_drag_window()
        before = self.program.rect("window-rect", DRAG)
        left, top, _, _ = self.program.rect("client-rect", DRAG)
        self.desktop.drag((left + 200, top + 100), (left + 260, top + 140), self.program.sync)
        eventually(lambda: self.assertEqual(self.program.rect("window-rect", DRAG),
                                            [before[0] + 60, before[1] + 40, before[2], before[3]]))
        self.program.wait_event(3, DRAG_OWN, count=2)  # once from the loader, once for the drag

    def test_the_main_window_does_not_drag(self):
        before = self.program.rect("window-rect", MAIN)
        left, top, _, _ = self.client
        self.desktop.drag((left + 200, top + 420), (left + 260, top + 380), self.program.sync)
        self.program.sync()
        self.assertEqual(self.program.rect("window-rect", MAIN), before)

    def test_tab_walks_the_focus_in_focus_order_then_creation_order(self):
        # Focus orders: 编辑框1 0 and 状态按钮 0 (the box created first); 列表框1 1 and 超级按钮1 1
        # (the list created first); 编辑框2 2. A picture button is in the walk when it is a tab
        # stop, as 状态按钮 is; 编辑框3 is no tab stop.
        self.click((self.client[0] + 200, self.client[1] + 420))  # the window's background
        forward = [EDIT_1, STATES, LIST, SUPER, EDIT_2, EDIT_1]
        for number, expected in enumerate(forward):
            self.desktop.key("Tab")
            self.wait_focus(expected, "Tab %d" % (number + 1))
        for number, expected in enumerate([EDIT_2, SUPER, LIST, STATES, EDIT_1, EDIT_2]):
            self.desktop.key("shift+Tab")
            self.wait_focus(expected, "shift+Tab %d" % (number + 1))
        # From a control outside the walk: the first candidate not above it in the list.
        edit_3 = self.screen_point(EDIT_3, 10, 10)
        for key, expected in [("Tab", EDIT_1), ("shift+Tab", EDIT_2)]:
            self.click(edit_3)
            self.wait_focus(EDIT_3, "a click")
            self.desktop.key(key)
            self.wait_focus(expected, key)

    def test_enter_moves_the_focus_only_when_configured(self):
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.key("Return")
        self.assertEqual(self.focus(), "%08X" % EDIT_1)
        self.program.ask("set-number", hex(MAIN), hex(MAIN_OWN), 21, 1)
        self.desktop.key("Return")
        self.wait_focus(STATES, "Return")

    def test_escape_in_a_control_closes_the_window(self):
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.key("Escape")
        self.desktop.wait_until_gone(self.paths["probe"], "控件测试")
        self.program.wait_event(1, MAIN_OWN)
        self.program.wait_event(2, MAIN_OWN)
        self.assertEqual(self.program.process.wait_exit(), 0)

    # --- picture button ----------------------------------------------------------------
    def wait_state(self, name, state, unit=STATES):
        self.wait_colour(name, self.screen_point(unit, 36, 20), STATE_COLOURS[state])

    def test_picture_button_shows_each_state_and_clicks_on_release_inside(self):
        self.move((self.client[0] + 200, self.client[1] + 40))
        self.wait_state("state-normal", "normal")
        self.move(self.screen_point(STATES, 36, 20))
        self.wait_state("state-hover", "hover")
        self.press()
        self.wait_state("state-pressed", "pressed")
        self.assertNotIn((0, STATES), self.program.events())
        self.release()
        self.program.wait_event(0, STATES)
        # After a click the normal picture shows until the mouse moves again.
        self.wait_state("state-after-click", "normal")
        self.program.ask("set-number", hex(MAIN), hex(STATES), 6, 1)
        self.wait_state("state-disabled", "disabled")
        self.click(self.screen_point(STATES, 36, 20))
        self.assertEqual(self.program.events().count((0, STATES)), 1)
        self.program.ask("set-number", hex(MAIN), hex(STATES), 6, 0)
        self.move((self.client[0] + 200, self.client[1] + 40))
        self.wait_state("state-enabled-again", "normal")

    def test_a_focused_picture_button_is_pressed_by_enter_and_space_and_shows_its_focus(self):
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.key("Tab")
        self.wait_focus(STATES, "Tab")
        # A dotted focus rectangle three pixels inside the edge: every other pixel of its left
        # side is not the picture's colour.
        def focus_shown():
            shot = self.desktop.pixels(self.desktop.screenshot(SHOTS / "picture-button-focused.png"))
            side = [shot.at(*self.screen_point(STATES, 3, y)) for y in (20, 21)]
            self.assertNotEqual(side, [STATE_COLOURS["normal"]] * 2)
            self.assertEqual(shot.at(*self.screen_point(STATES, 36, 20)), STATE_COLOURS["normal"])

        eventually(focus_shown)
        # (key, clicks seen after it): Space clicks on its release, as a system button does.
        for number, key in enumerate(["Return", "space"], start=1):
            self.desktop.key(key)
            self.program.wait_event(0, STATES, count=number)
        self.desktop.xdotool("keydown", "space")
        self.wait_state("space-held", "pressed")
        self.assertEqual(self.program.events().count((0, STATES)), 2)
        self.desktop.xdotool("keyup", "space")
        self.program.wait_event(0, STATES, count=3)
        self.wait_focus(STATES, "the keys")

    def test_release_outside_raises_nothing_and_shows_the_normal_picture(self):
        self.move(self.screen_point(STATES, 36, 20))
        self.press()
        self.move((self.client[0] + 200, self.client[1] + 40))
        self.wait_state("pressed-outside", "normal")
        self.move(self.screen_point(STATES, 36, 20))
        self.wait_state("pressed-back-inside", "pressed")
        self.move((self.client[0] + 200, self.client[1] + 40))
        self.release()
        self.assertNotIn((0, STATES), self.program.events())
        self.wait_state("released-outside", "normal")

    def test_press_on_the_background_released_on_the_button_clicks(self):
        self.move((self.client[0] + 200, self.client[1] + 40))
        self.press()
        self.move(self.screen_point(STATES, 36, 20))
        self.wait_state("dragged-on", "pressed")
        self.release()
        self.program.wait_event(0, STATES)

    def test_double_click_raises_two_clicks(self):
        self.move(self.screen_point(STATES, 36, 20))
        self.desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        self.program.wait_event(0, STATES, count=2)
        self.program.sync()
        self.assertEqual(self.program.events().count((0, STATES)), 2)

    def test_toggle_button_stays_down_and_never_shows_hover(self):
        point = self.screen_point(TOGGLE, 36, 20)
        self.move(point)
        self.assertEqual(self.on_screen("toggle-hovered").at(*point), STATE_COLOURS["normal"])
        self.click(point)
        self.program.wait_event(0, TOGGLE)
        self.wait_state("toggle-down", "pressed", TOGGLE)
        self.assertEqual(self.program.ask("get-number", hex(MAIN), hex(TOGGLE), 9), "1")
        self.click(point)
        self.program.wait_event(0, TOGGLE, count=2)
        self.wait_state("toggle-up", "normal", TOGGLE)
        self.assertEqual(self.program.ask("get-number", hex(MAIN), hex(TOGGLE), 9), "0")

    def test_transparent_colour_lets_clicks_through_to_the_button_beneath(self):
        self.wait_colour("cut-out", self.screen_point(CUT_OUT, 5, 5), (0, 128, 128))     # the button beneath
        self.wait_colour("cut-out", self.screen_point(CUT_OUT, 40, 40), (255, 128, 0))  # its own middle
        self.click(self.screen_point(CUT_OUT, 5, 5))
        self.program.wait_event(0, BENEATH)
        self.click(self.screen_point(CUT_OUT, 40, 40))
        self.program.wait_event(0, CUT_OUT)
        self.assertEqual(self.program.events().count((0, BENEATH)), 1)

    # --- transparent label -----------------------------------------------------------------
    def label_pixels(self, pixels, unit):
        left, top, width, height = self.program.rect("client-rect", MAIN, unit)
        return [(x - left, y - top, colour) for x, y, colour in pixels.region(left, top, width, height)]

    def test_label_has_no_box_and_leaves_no_trace_when_its_caption_shrinks(self):
        background = QUADRANTS["top left"]

        def dark(colour):
            return max(colour) < 110

        def long_caption():
            before = self.label_pixels(self.shot("label-long"), PLAIN_LABEL)
            self.assertTrue(any(dark(c) for x, y, c in before if x > 60), "the long caption is not drawn")
            # Between and around the glyphs: the background picture, no box of the label's own.
            light = [c for x, y, c in before if not dark(c) and near(c, background, 40)]
            self.assertGreater(len(light), len(before) * 2 // 3)
            self.assertTrue(all(near(c, background) for x, y, c in before if y < 3 or x > 250))

        def short_caption():
            after = self.label_pixels(self.shot("label-short"), PLAIN_LABEL)
            self.assertTrue(any(dark(c) for x, y, c in after if x < 40), "the short caption is not drawn")
            trace = [(x, y, c) for x, y, c in after if x > 45 and not near(c, background)]
            self.assertEqual(trace[:5], [], "old glyphs are left behind")

        eventually(long_caption)
        self.program.ask("set-text", hex(MAIN), hex(PLAIN_LABEL), 8, "短")
        eventually(short_caption)

    def test_label_effects(self):
        eventually(lambda: self.label_effects(self.shot("label-effects")))

    def label_effects(self, pixels):
        def points(unit, test):
            return [(x, y) for x, y, c in self.label_pixels(pixels, unit) if test(c)]

        def white(c):
            return min(c) > 225

        def grey_text(c):
            return max(c) < 100

        self.assertEqual(points(PLAIN_LABEL, white), [], "no effect draws no white")
        # Sunken: the white copy lies one pixel right and below the text; raised: above and left.
        for unit, sign in [(SUNKEN_LABEL, 1), (RAISED_LABEL, -1)]:
            whites, texts = points(unit, white), points(unit, grey_text)
            self.assertGreater(len(whites), 20)
            self.assertGreater(len(texts), 20)
            (white_x, white_y), (text_x, text_y) = centroid(whites), centroid(texts)
            self.assertGreater(sign * (white_x - text_x), 0.2, "effect of %08X" % unit)
            self.assertGreater(sign * (white_y - text_y), 0.2, "effect of %08X" % unit)
        # Shadow: black two pixels right and below the yellow text.
        blacks = points(SHADOW_LABEL, lambda c: max(c) < 40)
        yellows = points(SHADOW_LABEL, lambda c: c[0] > 200 and c[1] > 200 and c[2] < 90)
        self.assertGreater(len(blacks), 20)
        self.assertGreater(len(yellows), 20)
        (black_x, black_y), (yellow_x, yellow_y) = centroid(blacks), centroid(yellows)
        self.assertGreater(black_x - yellow_x, 1.0)
        self.assertGreater(black_y - yellow_y, 1.0)

    # --- super button ------------------------------------------------------------------
    def test_super_button_masks_hover_edge_press_offset_and_click(self):
        face = self.program.system_colour(COLOR_BTNFACE)
        shadow = self.program.system_colour(COLOR_BTNSHADOW)
        highlight = self.program.system_colour(COLOR_BTNHIGHLIGHT)
        hover_face = tuple(channel + min(32, 255 - max(face)) for channel in face)
        self.move((self.client[0] + 200, self.client[1] + 420))

        def shows(name, expected):
            """Waits until each (x, y) of the button shows its colour."""
            def check():
                pixels = self.shot(name)
                seen = {point: pixels.at(*self.screen_point(SUPER, *point)) for point in expected}
                self.assertEqual(seen, expected, name)

            eventually(check)

        # The top-left colour (white) shows the face: around the bar and in its hole; a flat
        # button has no edge while the mouse is out.
        shows("super-out", {(5, 5): face, (48, 23): face, (25, 15): (0, 100, 0), (48, 0): face})
        self.move(self.screen_point(SUPER, 48, 40))
        shows("super-hover", {(5, 5): hover_face, (25, 15): (150, 0, 0), (48, 0): highlight, (0, 23): highlight,
                              (48, 45): shadow, (95, 23): shadow})
        self.press()
        # The picture moves one pixel right and down; the edge is sunken.
        shows("super-pressed", {(18, 20): hover_face, (19, 20): (150, 0, 0), (78, 20): (150, 0, 0),
                                (50, 10): hover_face, (50, 11): (150, 0, 0), (48, 0): shadow, (0, 23): shadow,
                                (48, 45): highlight, (95, 23): highlight})
        self.assertNotIn((0, SUPER), self.program.events())
        self.release()
        self.program.wait_event(0, SUPER)

        self.move((self.client[0] + 200, self.client[1] + 420))
        shows("super-left", {(48, 0): face})

    def test_disabled_super_button_shows_its_picture_greyed(self):
        face = self.program.system_colour(COLOR_BTNFACE)

        def greyed():
            pixels = self.shot("super-disabled")

            def at(x, y):
                return pixels.at(*self.screen_point(SUPER_DISABLED, x, y))

            self.assertEqual(at(5, 5), face)
            self.assertEqual(at(48, 23), face, "the hole of the bar stays transparent")
            bar = [at(x, y) for x in range(22, 74, 5) for y in (13, 30)]
            self.assertTrue(all(c[0] == c[1] == c[2] for c in bar), "the bar is not grey: %r" % bar)
            self.assertTrue(all(c != face for c in bar), "the bar is not drawn")

        eventually(greyed)

    def test_space_clicks_the_focused_super_button(self):
        self.click((self.client[0] + 200, self.client[1] + 420))
        # 编辑框1, 状态按钮 and 列表框1 come first in the walk.
        for _ in range(4):
            self.desktop.key("Tab")
        self.wait_focus(SUPER, "four Tabs")
        self.program.wait_event(-7, SUPER)
        self.desktop.key("space")
        self.program.wait_event(0, SUPER)
        self.desktop.key("Tab")
        self.program.wait_event(-8, SUPER)

    def test_writing_check_box_makes_the_button_anew_as_a_check_box(self):
        self.program.ask("set-number", hex(MAIN), hex(SUPER), 9, 1)
        point = self.screen_point(SUPER, 48, 40)
        away = (self.client[0] + 200, self.client[1] + 420)

        def bar():
            self.move(away)
            pixels = self.on_screen("check-box")
            return pixels.at(*self.screen_point(SUPER, 25, 15)), pixels.at(*self.screen_point(SUPER, 18, 20))

        self.assertEqual(bar(), ((0, 100, 0), (0, 100, 0)))
        # Checked, it keeps the hover picture and face with the mouse away, without offset.
        for clicks, colour in [(1, (150, 0, 0)), (2, (0, 100, 0))]:
            self.click(point)
            self.program.wait_event(0, SUPER, count=clicks)
            self.assertEqual(bar(), (colour, colour))

    def test_writing_default_style_makes_enter_press_the_button(self):
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.key("Return")
        self.program.sync()
        self.assertNotIn((0, SUPER), self.program.events())
        self.program.ask("set-number", hex(MAIN), hex(SUPER), 26 + 8, 1)
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.key("Return")
        self.program.wait_event(0, SUPER)

    def test_tooltip_shows_while_the_mouse_rests_on_the_button(self):
        self.program.ask("set-text", hex(MAIN), hex(SUPER), 33, "返回主窗口")
        self.move(self.screen_point(SUPER, 48, 40))
        self.move(self.screen_point(SUPER, 50, 40))
        tips = wait_until(
            lambda: [w["text"] for w in self.desktop.windows(self.paths["probe"]) if w["class"] == "tooltips_class32"],
            10, lambda: "a tooltip")
        self.assertEqual(tips, ["返回主窗口"])
        self.desktop.screenshot(SHOTS / "controls-tooltip.png")

    def test_standard_sound_is_the_programs_own_and_plays_on_hover_and_click(self):
        self.assertEqual(self.program.ask("standard-sound"), "5192")
        self.program.ask("set-number", hex(MAIN), hex(SUPER), 30, 1)
        self.click(self.screen_point(SUPER, 48, 40))
        self.program.wait_event(0, SUPER)
        # The test's player logs what would be heard: once on entering, once on the click.
        self.assertEqual([line for line in self.program.lines() if line.startswith("sound")],
                         ["sound wgkit2_IDR_WAVE1"] * 2)

    def test_lost_focus_handler_may_close_the_window(self):
        # The handler destroys the window, and the button's state with it, while the button
        # is still in its WM_KILLFOCUS: nothing may touch that state afterwards.
        self.assertEqual(self.program.ask("load", hex(CLOSING)), "true")
        self.assertEqual(self.program.ask("focus-unit", hex(CLOSING), hex(CLOSING_SUPER)), "%08X" % CLOSING_SUPER)
        self.program.ask("focus-unit", hex(CLOSING), hex(CLOSING_EDIT))
        self.program.wait_event(-8, CLOSING_SUPER)
        self.assertEqual(self.program.ask("live", hex(CLOSING)), "false")
        self.assertEqual(self.program.ask("freed-memory"), "untouched")

    # --- message sequences ---------------------------------------------------------------
    def button_state(self, unit, probe, corner):
        """The visual state a probe pixel and the top-left corner show, by the unit's type."""
        if unit == STATES:
            return next((name for name, colour in STATE_COLOURS.items() if near(probe, colour)), str(probe))
        colour = self.program.system_colour
        looks = {"out": ((0, 100, 0), colour(COLOR_BTNFACE)), "hover": ((150, 0, 0), colour(COLOR_BTNHIGHLIGHT)),
                 "pressed": ((150, 0, 0), colour(COLOR_BTNSHADOW))}
        return next((name for name, (bar, edge) in looks.items() if near(probe, bar) and near(corner, edge)),
                    "%r %r" % (probe, corner))

    def sequence(self, unit, steps, probe=(36, 20)):
        """Per step: (capture owner, visual state or None for the system controls, raised)."""
        answer = self.program.ask("sequence", hex(MAIN), hex(unit), hex(EDIT_3), probe[0], probe[1], *steps)
        results = []
        for part in filter(None, answer.split(";")):
            words, raised = part.split("[")
            step, capture, probe_colour, corner = words.split()
            state = None
            if unit in (STATES, SUPER):
                state = self.button_state(unit, *(tuple(int(c) for c in colour.split(","))
                                                  for colour in (probe_colour, corner)))
            results.append((step, capture.lower(), state, raised.rstrip("]").split()))
        return results

    def test_message_sequences_set_capture_state_and_events(self):
        # The pointer starts just above the control, on the window's background. "in" and
        # "out" move it (with the button held between "down" and "up"); the focus goes to
        # 编辑框3; a window of the program's own takes the activation. The super button
        # plays the standard sound, which the test's player logs.
        self.program.ask("set-number", hex(MAIN), hex(SUPER), 30, 1)
        # The real cursor away from every control: the system's mouse-leave tracking goes by it.
        self.move((1, 1))
        pic, sup, lst, edt = ("%08x" % unit for unit in (STATES, SUPER, LIST, EDIT_1))
        sound, click = "sound:wgkit2_IDR_WAVE1", "event0"
        table = [
            (STATES, [("in", pic, "hover", []), ("down", pic, "pressed", []), ("out", pic, "normal", []),
                      ("in", pic, "pressed", []), ("up", "none", "normal", [click])]),
            (STATES, [("in", pic, "hover", []), ("down", pic, "pressed", []), ("out", pic, "normal", []),
                      ("up", "none", "normal", [])]),
            (STATES, [("in", pic, "hover", []), ("out", "none", "normal", [])]),
            (STATES, [("in", pic, "hover", []), ("focus-loss", pic, "hover", []),
                      ("cancel-mode", "none", "normal", [])]),
            (STATES, [("in", pic, "hover", []), ("deactivate", "none", "normal", [])]),
            (SUPER, [("in", "none", "hover", [sound]), ("down", sup, "pressed", ["event-7"]),
                     ("out", sup, "out", []), ("in", sup, "pressed", []),
                     ("up", "none", "out", [sound, click]), ("focus-loss", "none", "out", ["event-8"])]),
            (SUPER, [("in", "none", "hover", [sound]), ("down", sup, "pressed", ["event-7"]),
                     ("out", sup, "out", []), ("up", "none", "out", []), ("focus-loss", "none", "out", ["event-8"])]),
            (SUPER, [("in", "none", "hover", [sound]), ("out", "none", "out", [])]),
            (SUPER, [("in", "none", "hover", [sound]), ("down", sup, "pressed", ["event-7"]),
                     ("focus-loss", "none", "out", ["event-8"])]),
            (SUPER, [("in", "none", "hover", [sound]), ("deactivate", "none", "out", [])]),
            (SUPER, [("in", "none", "hover", [sound]), ("cancel-mode", "none", "out", [])]),
            (LIST, [("in", "none", None, []), ("down", lst, None, []), ("out", lst, None, []),
                    ("in", lst, None, []), ("up", "none", None, ["event0"]), ("focus-loss", "none", None, [])]),
            (LIST, [("in", "none", None, []), ("down", lst, None, []), ("cancel-mode", "none", None, [])]),
            (EDIT_1, [("in", "none", None, []), ("down", edt, None, []), ("out", edt, None, []),
                      ("up", "none", None, []), ("deactivate", "none", None, [])]),
            (EDIT_1, [("in", "none", None, []), ("down", edt, None, []), ("focus-loss", "none", None, [])]),
            (PLAIN_LABEL, [("in", "none", None, []), ("down", "none", None, []), ("up", "none", None, [])]),
        ]
        for unit, expected in table:
            steps = [row[0] for row in expected]
            with self.subTest(unit="%08X" % unit, steps=" ".join(steps)):
                probe = (30, 20) if unit == SUPER else (36, 20)
                self.assertEqual(self.sequence(unit, steps, probe), [tuple(row) for row in expected])

    # --- list box ----------------------------------------------------------------------
    def click_row(self, row, *modifiers):
        left, top, width, height = self.program.rect("row-rect", MAIN, LIST, row)
        self.click((left + 20, top + height // 2), *modifiers)

    def selected(self):
        """IsSelected for rows -1 to the row count, in row order."""
        return self.program.ask("selected", hex(MAIN), hex(LIST))

    def test_list_extended_selection_with_ctrl_and_shift(self):
        steps = [
            # (row, modifier, IsSelected of rows -1, 0, ..., 5, 6)
            (4, None, "00000100"),
            (1, "ctrl", "00100100"),
            (3, "ctrl", "00101100"),
            (4, "ctrl", "00101000"),
            (0, None, "01000000"),
            (2, "shift", "01110000"),
        ]
        for row, modifier, expected in steps:
            self.click_row(row, *([modifier] if modifier else []))
            self.assertEqual(self.selected(), expected, "after row %d with %s" % (row, modifier))
        self.assertIn((0, LIST), self.program.events())

    def test_list_row_spacing_adds_to_the_row_height(self):
        spaced = self.program.rect("row-rect", MAIN, LIST, 1)[3]
        self.program.ask("set-number", hex(MAIN), hex(LIST), 11, 12)
        self.assertEqual(self.program.rect("row-rect", MAIN, LIST, 1)[3], spaced + 8)
        self.program.ask("set-number", hex(MAIN), hex(LIST), 11, 40000)
        self.assertEqual(self.program.ask("get-number", hex(MAIN), hex(LIST), 11), "32767")

    def test_sorted_list_keeps_each_rows_integer(self):
        self.assertEqual(self.program.ask("load", hex(CLOSING)), "true")
        self.assertEqual(self.program.ask("rows", hex(CLOSING), hex(SORTED_LIST)), "a=10 b=20 c=30 d=40")

    # --- edit box ----------------------------------------------------------------------
    def test_edit_box_raises_content_changed_once_per_write(self):
        for text, count in [("abc", 1), ("abc", 2), ("", 3)]:
            self.program.ask("set-text", hex(MAIN), hex(EDIT_1), 8, text)
            self.program.sync()
            self.assertEqual(self.program.events().count((0, EDIT_1)), count, "after writing %r" % text)
            self.assertEqual(self.program.ask("get-text", hex(MAIN), hex(EDIT_1), 8), "[%s]" % text)
        self.click(self.screen_point(EDIT_1, 10, 10))
        self.desktop.type_text("42")
        self.program.wait_event(0, EDIT_1, count=5)
        self.assertEqual(self.program.ask("get-text", hex(MAIN), hex(EDIT_1), 8), "[42]")

    def test_disabled_and_read_only_edit_boxes_keep_their_back_colour(self):
        # Disabled and read-only boxes ask with the static control's colour request; the
        # button face would show if it went unanswered.
        white, blue = "255,255,255", "200,230,255"
        cases = [
            # (property index, value, BackColor or None for the default, expected pixel)
            (6, 1, None, white),
            (18, 1, None, white),
            (6, 1, 0xFFE6C8, blue),
            (18, 1, 0xFFE6C8, blue),
        ]
        for index, value, back, expected in cases:
            with self.subTest(index=index, back=back):
                self.program.ask("set-number", hex(MAIN), hex(EDIT_2), 6, 0)
                self.program.ask("set-number", hex(MAIN), hex(EDIT_2), 18, 0)
                self.program.ask("set-number", hex(MAIN), hex(EDIT_2), 11, back if back is not None else 0xFFFFFF)
                self.program.ask("set-number", hex(MAIN), hex(EDIT_2), index, value)
                self.assertEqual(self.program.ask("pixel", hex(MAIN), hex(EDIT_2), 90, 6), expected)

    def test_edit_box_input_modes_filter_typed_characters(self):
        for mode, typed in [(5, "123"), (3, "1-23"), (4, "1-2.3"), (0, "a1-2.3")]:
            self.program.ask("set-number", hex(MAIN), hex(EDIT_2), 18, mode)
            self.click(self.screen_point(EDIT_2, 10, 10))
            self.desktop.type_text("a1-2.3")
            self.program.sync()
            self.assertEqual(self.program.ask("get-text", hex(MAIN), hex(EDIT_2), 8), "[%s]" % typed, "mode %d" % mode)
            self.program.ask("set-text", hex(MAIN), hex(EDIT_2), 8, "")

    # Written out of range, each stored as its table clamps it.
    CLAMPS = [
        # (unit, property index, written, read back)
        (STATES, 8, 5, 1), (STATES, 8, -3, 0),                       # ButtonType 0-1
        (PLAIN_LABEL, 9, 5, 3), (PLAIN_LABEL, 9, -1, 0),             # Effect 0-3
        (PLAIN_LABEL, 12, 9, 2), (PLAIN_LABEL, 14, -4, 0),           # HAlign, VAlign 0-2
        (SUPER, 8, 4, 2), (SUPER, 11, 7, 3), (SUPER, 12, 2, 1),      # BtnStyle, AlignStyle, PressStyle
        (SUPER, 34, 5, 1),                                           # DefaultStyle 0-1, made anew
        (EDIT_1, 9, 8, 5), (EDIT_1, 14, -4, 0), (EDIT_1, 16, 9, 3),  # Border, MaxLength, ScrollBars
        (EDIT_1, 17, 3, 2), (EDIT_1, 18, 12, 11), (EDIT_1, 20, -1, 0), (EDIT_1, 21, 3, 2),
        (LIST, 8, -2, 0), (LIST, 11, -5, 0),                         # Border, RowSpacing
        (DIALOG, 8, 7, 3), (DIALOG, 12, -2, 0), (DIALOG, 26, -1, 0), (DIALOG, 28, 6, 5),
        (MAIN_OWN, 9, 9, 6), (MAIN_OWN, 12, -3, 0), (MAIN_OWN, 14, 3, 2),  # BorderStyle, PictureMode, SoundMode
    ]

    def test_property_writes_are_clamped_as_the_tables_say(self):
        for unit, index, written, expected in self.CLAMPS:
            self.program.ask("set-number", hex(MAIN), hex(unit), index, written)
            self.assertEqual(self.program.ask("get-number", hex(MAIN), hex(unit), index), str(expected),
                             "property %d of %08X written %d" % (index, unit, written))

    # --- common dialog -----------------------------------------------------------------
    def open_dialog(self):
        # The dialog runs its own loop: commands wait until it closes, the probe reads it.
        number = self.program.send("open", hex(MAIN), hex(DIALOG))
        return number, self.wait_dialog()

    def wait_dialog(self, match=lambda window: True):
        return self.desktop.wait_for_window(self.paths["probe"], timeout=30,
                                            match=lambda w: w["class"] == "#32770" and match(w))

    def dialogs(self):
        return [w for w in self.desktop.windows(self.paths["probe"]) if w["class"] == "#32770"]

    def test_open_dialog_with_flags_and_filter_and_cancel_keeps_file_name(self):
        chosen = self.scratch / "save.bin"
        chosen.write_bytes(b"\0" * 16)
        self.program.ask("set-text", hex(MAIN), hex(DIALOG), 11, "幻旅5霁川存档.bin|*.bin  ")
        self.program.ask("set-text", hex(MAIN), hex(DIALOG), 10, "keep.bin")

        number, dialog = self.open_dialog()
        self.desktop.screenshot(SHOTS / "controls-open-dialog.png")
        children = {child["id"]: child for child in dialog["children"]}
        self.assertEqual(children[0x470]["text"], "幻旅5霁川存档.bin", "the filter's one description")
        self.assertEqual(children[0x47C]["text"], "keep.bin", "FileName is shown at open")
        self.assertFalse(children.get(0x410, {"visible": False})["visible"], "hide-read-only")
        self.desktop.key("Escape")
        self.assertEqual(self.program.answer(number), "false")
        self.assertEqual(self.program.ask("get-text", hex(MAIN), hex(DIALOG), 10), "[keep.bin]")

        # File-must-exist: a name that is not there is refused with a message.
        number, dialog = self.open_dialog()
        missing = ControlsProgram.windows_path(self.scratch / "missing.bin")
        self.desktop.key("ctrl+a")
        self.desktop.type_text(missing)
        self.desktop.key("Return")
        # A message for a file that does not exist, in front of the dialog.
        self.wait_dialog(lambda w: w["handle"] != dialog["handle"])
        self.assertEqual(len(self.dialogs()), 2)
        self.desktop.key("Return")
        wait_until(lambda: len(self.dialogs()) == 1, 15, lambda: "the message to close: %r" % self.dialogs())
        self.wait_dialog(lambda w: w["handle"] == dialog["handle"])
        self.desktop.key("ctrl+a")
        self.desktop.type_text(ControlsProgram.windows_path(chosen))
        self.desktop.key("Return")
        self.assertEqual(self.program.answer(number, timeout=30), "true")
        self.assertEqual(self.program.ask("get-text", hex(MAIN), hex(DIALOG), 10),
                         "[%s]" % ControlsProgram.windows_path(chosen))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--shots", default=None)
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    SHOTS = Path(arguments.shots or Path(BUILD) / "screenshots")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
