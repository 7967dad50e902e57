#!/usr/bin/env python3
"""tools/describe.py: printing and building again gives the same bytes, and the tool
refuses sources and streams it cannot handle faithfully."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "describe.py")
HANDLERS = os.path.join(HERE, "handlers.txt")
SOURCES = [os.path.join(HERE, name) for name in ("main.window", "second.window", "third.window", "defaults.window")]

sys.path.insert(0, os.path.dirname(TOOL))
import describe  # noqa: E402


def run(*arguments):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True)


def build(folder, sources, handlers=HANDLERS, name="stream.bin"):
    output = os.path.join(folder, name)
    result = run("build", *sources, "--handlers", handlers, "-o", output)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    with open(output, "rb") as file:
        return file.read()


def read_tree(folder):
    tree = {}
    for directory, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                tree[os.path.relpath(path, folder)] = file.read()
    return tree


class RoundTrip(unittest.TestCase):
    def test_print_then_build_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            stream = build(folder, SOURCES)
            printed = os.path.join(folder, "printed")
            result = run("print", os.path.join(folder, "stream.bin"), "--handlers", HANDLERS, "-o", printed)
            self.assertEqual(result.returncode, 0, result.stderr)
            windows = sorted(os.path.join(printed, name) for name in os.listdir(printed) if name.endswith(".window"))
            self.assertEqual(len(windows), 4)
            self.assertEqual(build(folder, windows, name="again.bin"), stream)

            # Printing the rebuilt stream writes the same sources and pictures again.
            again = os.path.join(folder, "printed-again")
            run("print", os.path.join(folder, "again.bin"), "--handlers", HANDLERS, "-o", again)
            self.assertEqual(read_tree(printed), read_tree(again))

    def test_printed_pictures_are_the_source_files(self):
        with tempfile.TemporaryDirectory() as folder:
            build(folder, SOURCES)
            printed = os.path.join(folder, "printed")
            run("print", os.path.join(folder, "stream.bin"), "--handlers", HANDLERS, "-o", printed)
            with open(os.path.join(HERE, "pictures", "background.jpg"), "rb") as file:
                background = file.read()
            with open(os.path.join(printed, "0-52010001", "06010000-Picture.jpg"), "rb") as file:
                self.assertEqual(file.read(), background)
            with open(os.path.join(printed, "0-52010001.window"), encoding="utf-8") as file:
                text = file.read()
            self.assertIn('Picture = file("0-52010001/06010000-Picture.jpg")', text)
            self.assertIn('Title = "测试窗口"', text)
            self.assertIn("events = (0: OnMainWindowCreated)", text)

    @staticmethod
    def odd_window(offset):
        window = {"id": 0x52010001, "table-slot": 0, "kept-word": 0, "second-id": 0, "kept-texts": [b"", b""],
                  "units": []}
        for number, block in enumerate([struct.pack("<I", 2), struct.pack("<II", 1, 1),
                                        describe.encode_block(describe.TYPE_BY_NAME["PicBtn"], 1, {}) + b"!"]):
            window["units"].append({
                "id": 0x16010000 + number, "type": 0x0001002D, "copy-link": 0, "reserved": [0] * 4, "name": b"",
                "remark": b"", "live-object-slot": 0, "rectangle": [0] * 4, "cursor-handle-slot": 0, "parent": 0,
                "pages": [], "MousePointer": bytes(4), "tag": b"", "reserved-after-tag": 0, "flags": 0,
                "focus-order": 0, "events": [(0, offset)], "reserved-tail": bytes(20), "block": block})
        return window

    @staticmethod
    def print_stream(folder, stream):
        path = os.path.join(folder, "odd.bin")
        with open(path, "wb") as file:
            file.write(stream)
        printed = os.path.join(folder, "printed")
        result = run("print", path, "--handlers", HANDLERS, "-o", printed)
        source = os.path.join(printed, "0-52010001.window")
        with open(source, encoding="utf-8") as file:
            return result, source, file.read()

    def test_blocks_the_tool_cannot_read_are_kept_as_bytes(self):
        # A too-new block, a cut block and one with bytes after its fields all print
        # as raw bytes, so building again gives them back unchanged.
        stream = describe.write_stream([self.odd_window(2 * describe.HANDLER_SLOT_SIZE)])
        with tempfile.TemporaryDirectory() as folder:
            result, source, text = self.print_stream(folder, stream)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(text.count("block = bytes("), 3)
            self.assertIn("events = (0: OnOpenClicked)", text)
            self.assertEqual(build(folder, [source]), stream)

    def test_a_handler_offset_outside_the_table_prints_as_it_is_and_does_not_build(self):
        stream = describe.write_stream([self.odd_window(0x1234)])
        with tempfile.TemporaryDirectory() as folder:
            result, source, text = self.print_stream(folder, stream)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("offset(0x1234)", text)
            result = run("build", source, "--handlers", HANDLERS, "-o", os.path.join(folder, "out.bin"))
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("offset(0x1234) is not a slot of the 6-slot handler table", result.stderr)


class Catalogue(unittest.TestCase):
    """A list's rows from an item catalogue: the same bytes as the rows written out, and
    the catalogue's faults are the build's."""
    SOURCE = ("[window]\nid = 0x52010001\nposition = 0\n"
              "[unit 0x06010000]\ntype = window\nname = \"\"\nrectangle = (0, 0, 1, 1)\nflags = visible\n"
              "[unit 0x16010001]\ntype = ListBox\nname = \"l\"\nrectangle = (0, 0, 1, 1)\nflags = visible\n"
              "Items = {items}\n")

    def build_with(self, folder, items, catalogue):
        with open(os.path.join(folder, "rows.txt"), "w", encoding="utf-8") as file:
            file.write(catalogue)
        source = os.path.join(folder, "a.window")
        with open(source, "w", encoding="utf-8") as file:
            file.write(self.SOURCE.format(items=items))
        handlers = os.path.join(folder, "handlers.txt")
        with open(handlers, "w", encoding="utf-8") as file:
            file.write("OnOne\n")
        depfile = os.path.join(folder, "a.d")
        return run("build", source, "--handlers", handlers, "-o", os.path.join(folder, "out.bin"),
                   "--depfile", depfile), depfile

    def test_rows_from_a_catalogue_are_the_rows_written_out(self):
        catalogue = "# a comment\nE0302002 唐雨柔专用（提升功力2成）\nE0101086 蛟鳞披风（238防御  属性水）\n"
        with tempfile.TemporaryDirectory() as folder:
            result, depfile = self.build_with(folder, 'catalogue("rows.txt")', catalogue)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(folder, "out.bin"), "rb") as file:
                from_catalogue = file.read()
            with open(depfile, encoding="utf-8") as file:
                self.assertIn(os.path.join(folder, "rows.txt").replace("\\", "/"), file.read())
            result, _ = self.build_with(folder, '["唐雨柔专用（提升功力2成）", "蛟鳞披风（238防御  属性水）"]', "")
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(folder, "out.bin"), "rb") as file:
                self.assertEqual(file.read(), from_catalogue)

    def test_catalogue_faults(self):
        cases = [("no id", "唐雨柔专用\n", "expected an 8-character id"),
                 ("short id", "E030200 x\n", "expected an 8-character id"),
                 ("no GBK form", "E0302002 €\n", "has no GBK form"),
                 ("no rows", "# only a comment\n", "no rows")]
        for what, catalogue, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                result, _ = self.build_with(folder, 'catalogue("rows.txt")', catalogue)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
        with tempfile.TemporaryDirectory() as folder:
            result, _ = self.build_with(folder, 'catalogue("elsewhere.txt")', "")
            self.assertIn("cannot read elsewhere.txt", result.stderr)


class Refusals(unittest.TestCase):
    HEADER = "[window]\nid = 0x52010001\nposition = 0\n"
    UNIT = "[unit 0x06010000]\ntype = window\nname = \"\"\nrectangle = (0, 0, 1, 1)\nflags = visible\n"

    def build_error(self, text, handlers="OnOne\n"):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "a.window")
            with open(source, "w", encoding="utf-8") as file:
                file.write(text)
            handler_list = os.path.join(folder, "handlers.txt")
            with open(handler_list, "w", encoding="utf-8") as file:
                file.write(handlers)
            result = run("build", source, "--handlers", handler_list, "-o", os.path.join(folder, "out.bin"))
            self.assertNotEqual(result.returncode, 0, "the build should have failed")
            self.assertFalse(os.path.exists(os.path.join(folder, "out.bin")))
            return result.stderr

    def test_source_errors(self):
        cases = [
            ("unknown handler", self.UNIT + "events = (0: OnTwo)\n", "OnTwo is not in the handler list"),
            ("offset inside a slot", self.UNIT + "events = (0: offset(4))\n", "offset(0x4) is not a slot"),
            ("offset past the table", self.UNIT + "events = (0: offset(8))\n", "offset(0x8) is not a slot"),
            ("offset below the table", self.UNIT + "events = (0: offset(-8))\n", "is not a slot"),
            ("menu item offset past the table",
             self.UNIT + "[unit 0x26010001]\ntype = 0x00010003\nhandler = offset(0x10)\n", "offset(0x10) is not a slot"),
            ("unknown property", self.UNIT + "Titel = \"x\"\n", "Titel is not a field of"),
            ("property newer than the version", self.UNIT + "version = 5\nClassName = \"x\"\n",
             "ClassName needs block version 6"),
            ("version above the highest", self.UNIT + "version = 7\n", "out of range"),
            ("key given twice", self.UNIT + "Title = \"a\"\nTitle = \"b\"\n", "Title given twice"),
            ("zero byte in a name", self.UNIT.replace('name = ""', 'name = "a\\x00b"'), "zero byte"),
            ("text without a GBK form", self.UNIT + "Title = \"€\"\n", "has no GBK form"),
            ("colour part out of range", self.UNIT + "BackColor = rgb(256, 0, 0)\n", "out of range"),
            ("odd hex digits", self.UNIT + "Icon = bytes(\"abc\")\n", "hex digit pairs"),
            ("missing picture file", self.UNIT + "Picture = file(\"nowhere.jpg\")\n", "cannot read nowhere.jpg"),
            ("unknown type name", self.UNIT.replace("type = window", "type = Button"), "unknown type Button"),
            ("missing rectangle", self.UNIT.replace("rectangle = (0, 0, 1, 1)\n", ""), "needs rectangle"),
            ("unknown flag", self.UNIT.replace("flags = visible", "flags = shown"), "unknown flag shown"),
            ("block and properties together", self.UNIT + "block = empty\nTitle = \"x\"\n", "together with block"),
            ("unfinished text", self.UNIT + "Title = \"x\n", "cannot read"),
        ]
        for what, body, message in cases:
            with self.subTest(what):
                self.assertIn(message, self.build_error(self.HEADER + body))

    def test_offsets_of_whole_slots_and_no_handler_build(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "a.window")
            with open(source, "w", encoding="utf-8") as file:
                file.write(self.HEADER + self.UNIT + "events = (0: offset(0), 1: offset(0xFFFFFFFF))\n")
            result = run("build", source, "--handlers", HANDLERS, "-o", os.path.join(folder, "out.bin"))
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_table_positions_must_run_from_zero(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = []
            for name, position in (("a", 0), ("b", 2)):
                sources.append(os.path.join(folder, name + ".window"))
                with open(sources[-1], "w", encoding="utf-8") as file:
                    file.write(f"[window]\nid = {position + 1}\nposition = {position}\n")
            result = run("build", *sources, "--handlers", HANDLERS, "-o", os.path.join(folder, "out.bin"))
            self.assertIn("no window source has table position 1", result.stderr)

    def test_handler_list_errors(self):
        for handlers, message in (("OnOne\nOnOne\n", "listed twice"), ("On-One\n", "not a routine name"),
                                  ("none\n", "word of the source format")):
            with self.subTest(handlers):
                self.assertIn(message, self.build_error(self.HEADER + self.UNIT, handlers))

    def test_broken_streams_are_errors(self):
        with tempfile.TemporaryDirectory() as folder:
            stream = build(folder, SOURCES)
            cases = [("cut", stream[:-1], "truncated"), ("trailing byte", stream + b"\0", "bytes after the last"),
                     ("table length", b"\x0c" + stream[1:], "multiple of 8")]
            for what, data, message in cases:
                with self.subTest(what):
                    path = os.path.join(folder, "broken.bin")
                    with open(path, "wb") as file:
                        file.write(data)
                    result = run("print", path, "--handlers", HANDLERS, "-o", os.path.join(folder, "out"))
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(message, result.stderr)


class Generated(unittest.TestCase):
    def test_cpp_source_names_the_handlers_in_list_order(self):
        text = describe.cpp_source(b"\x01\x02", ["OnA", "space::OnB"])
        self.assertIn("namespace space { void OnB(); }", text)
        self.assertLess(text.index("{OnA},"), text.index("{space::OnB},"))
        self.assertIn("kHandlerCount = 2;", text)
        self.assertIn("kWindowDescriptionLength = 2;", text)
        # An empty list still gives a table with one slot.
        self.assertIn("{nullptr},", describe.cpp_source(b"", []))

    def test_depfile_names_every_file_read(self):
        with tempfile.TemporaryDirectory() as folder:
            depfile = os.path.join(folder, "stream.d")
            result = run("build", *SOURCES, "--handlers", HANDLERS, "-o", os.path.join(folder, "s.bin"),
                         "--cpp", os.path.join(folder, "s.cpp"), "--depfile", depfile)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(depfile, encoding="utf-8") as file:
                text = file.read()
            for name in ("handlers.txt", "main.window", "pictures/back_in.jpg", "pictures/icon.ico",
                         "sounds/click.wav"):
                self.assertIn(os.path.join(HERE, name).replace("\\", "/"), text)


if __name__ == "__main__":
    unittest.main()
