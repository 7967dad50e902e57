#!/usr/bin/env python3
"""Builds the program's window description stream from readable window sources, and
prints a stream back as sources. Standard library only: it runs on the build host.

  describe.py build WINDOW... --handlers LIST -o STREAM [--cpp FILE] [--depfile FILE]
  describe.py print STREAM --handlers LIST -o DIRECTORY

The source format is described in resources/README.md. Building, printing and
building again gives the same bytes: everything the stream holds, kept fields and
undecodable blocks included, has a written form.
"""
import argparse
import os
import re
import struct
import sys

import catalogue

NO_HANDLER = 0xFFFFFFFF
HANDLER_SLOT_SIZE = 8  # one slot of the program's handler table on 32 and 64 bits
DEFAULT_COLOUR = 0xFF000000
FONT_LENGTH = 60
FACE_LENGTH = 32
MENU_ITEM_TYPE = 0x00010003
LONG_LIST_COUNT = 0xFFFF
# Bytes printed inline as bytes("...") up to this size; larger blocks go to files.
INLINE_LIMIT = 64


class DescribeError(Exception):
    pass


# ---------------------------------------------------------------------------
# Bytes


class Reader:
    """Little-endian fields from a bounded block; any short read is an error."""

    def __init__(self, data, base=0, what="stream", short="truncated"):
        self.data = data
        self.position = 0
        self.base = base  # position of data[0] in the outer input, for messages
        self.what = what
        self.short = short  # what a short read means here

    def fail(self, message, position=None):
        where = self.base + (self.position if position is None else position)
        raise DescribeError(f"{self.what}: {message} at byte {where}")

    def remaining(self):
        return len(self.data) - self.position

    def take(self, count):
        if count > self.remaining():
            self.fail(self.short)
        chunk = self.data[self.position:self.position + count]
        self.position += count
        return chunk

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def counted(self):
        return self.take(self.u32())

    def zero_terminated(self):
        end = self.data.find(b"\0", self.position)
        if end < 0:
            self.fail(self.short)
        text = self.data[self.position:end]
        self.position = end + 1
        return text

    def check_count(self, count, element_size):
        if count > self.remaining() // element_size:
            self.fail("count larger than the bytes left", self.position - 4)


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def u32(value):
    if not -0x80000000 <= value <= 0xFFFFFFFF:
        raise DescribeError(f"{value} does not fit 32 bits")
    return struct.pack("<I", value & 0xFFFFFFFF)


def counted(data):
    return u32(len(data)) + data


def zero_terminated(text, what):
    if b"\0" in text:
        raise DescribeError(f"{what}: a zero byte inside a zero-terminated text")
    return text + b"\0"


def signed(value):
    return value - 0x100000000 if value & 0x80000000 else value


# ---------------------------------------------------------------------------
# Property block layouts: each type's fields in stored order, with the version that
# added them; tests/description/stored_layouts_test.py holds every field against the
# program's own tables. Kinds: int, bool, choice (dwords kept as stored), colour (dword),
# word (16 bits), text (counted GBK text), picture/icon/sound/bytes (byte block), font
# (byte block of 60 bytes or none), itemdata (byte block of dwords), items (list of
# counted texts).


class Field:
    def __init__(self, name, kind, default, since=0):
        self.name, self.kind, self.default, self.since = name, kind, default, since


class BlockType:
    def __init__(self, name, type_id, highest, fields):
        self.name, self.type_id, self.highest, self.fields = name, type_id, highest, fields
        self.by_name = {field.name: field for field in fields}


BLOCK_KINDS = ("text", "picture", "icon", "sound", "bytes", "font", "itemdata")

BLOCK_TYPES = [
    BlockType("window", 0x00010001, 6, [
        Field("BorderStyle", "choice", 2), Field("PictureMode", "choice", 1),
        Field("BackColor", "colour", DEFAULT_COLOUR), Field("MaxButton", "bool", 0),
        Field("MinButton", "bool", 0), Field("ControlBox", "bool", 1),
        Field("StartPosition", "choice", 1), Field("Movable", "bool", 1),
        Field("SoundMode", "choice", 0), Field("EnterMovesFocus", "bool", 0),
        Field("EscCloses", "bool", 1), Field("F1Help", "bool", 0), Field("HelpContext", "int", 0),
        Field("TaskbarButton", "bool", 1, since=2), Field("ClientDrag", "bool", 0, since=3),
        Field("Shape", "choice", 0, since=3), Field("AlwaysOnTop", "bool", 0, since=4),
        Field("Property30", "bool", 0, since=5), Field("ClassName", "text", b"", since=6),
        Field("Picture", "picture", b""), Field("Icon", "icon", b""), Field("Sound", "sound", b""),
        Field("Title", "text", b""), Field("HelpFile", "text", b""),
    ]),
    BlockType("EditBox", 0x00010005, 2, [
        Field("Border", "choice", 1), Field("TextColor", "colour", 0),
        Field("BackColor", "colour", 0xFFFFFF), Field("HideSel", "bool", 1), Field("MaxLength", "int", 0),
        Field("MultiLine", "bool", 0), Field("ScrollBars", "choice", 0), Field("Alignment", "choice", 0),
        Field("InputMode", "choice", 0), Field("PasswordChar", "word", 42),
        Field("CaseConversion", "choice", 0), Field("Adjuster", "choice", 0), Field("AdjustMin", "int", 0),
        Field("AdjustMax", "int", 100), Field("SelStart", "int", 0), Field("SelLength", "int", 0),
        Field("Font", "font", b""), Field("Content", "text", b""),
        Field("DataSource", "text", b"", since=2), Field("DataColumn", "text", b"", since=2),
    ]),
    BlockType("ListBox", 0x0001000F, 3, [
        Field("Border", "choice", 1), Field("Sorted", "bool", 0), Field("MultiColumn", "bool", 0),
        Field("RowSpacing", "int", 1), Field("TextColor", "colour", 0), Field("BackColor", "colour", 0xFFFFFF),
        Field("ExtendedSelect", "bool", 0), Field("CurrentIndex", "int", -1), Field("Font", "font", b""),
        Field("ItemData", "itemdata", b""), Field("Items", "items", []),
        Field("DataSource", "text", b"", since=2), Field("DataColumn", "text", b"", since=2),
        Field("Property21", "bool", 0, since=3),
    ]),
    BlockType("CommonDlg", 0x0001001F, 1, [
        Field("DialogType", "choice", 0), Field("FilterIndex", "int", 0), Field("CreatePrompt", "bool", 0),
        Field("FileMustExist", "bool", 1), Field("OverwritePrompt", "bool", 1), Field("PathMustExist", "bool", 1),
        Field("NoChangeDir", "bool", 0), Field("FontColor", "colour", 0), Field("FontBold", "bool", 0),
        Field("FontItalic", "bool", 0), Field("FontStrikeOut", "bool", 0), Field("FontUnderline", "bool", 0),
        Field("FontSize", "int", 0), Field("HelpCommand", "choice", 0), Field("HelpContext", "int", 0),
        Field("Title", "text", b""), Field("FileName", "text", b""), Field("Filter", "text", b""),
        Field("InitialDir", "text", b""), Field("DefaultExt", "text", b""), Field("FontName", "text", b""),
        Field("HelpFile", "text", b""),
    ]),
    BlockType("PicBtn", 0x0001002D, 1, [
        Field("ButtonType", "choice", 0), Field("IsDown", "bool", 0),
        Field("TransparentColor", "colour", DEFAULT_COLOUR), Field("PicNormal", "picture", b""),
        Field("PicHover", "picture", b""), Field("PicPressed", "picture", b""),
        Field("PicDisabled", "picture", b""),
    ]),
    BlockType("TransLabel", 0x00020005, 1, [
        Field("Effect", "choice", 0), Field("TextColor", "colour", 0), Field("HAlign", "choice", 0),
        Field("VAlign", "choice", 1), Field("WordWrap", "bool", 0), Field("Font", "font", b""),
        Field("Caption", "text", "透明标签".encode("gbk")),
    ]),
    BlockType("SuperBtn", 0x00030001, 2, [
        Field("BtnStyle", "choice", 0), Field("CheckBox", "bool", 0), Field("Checked", "bool", 0),
        Field("AlignStyle", "choice", 0), Field("PressStyle", "choice", 0), Field("DrawBorder", "bool", 1),
        Field("DrawFocus", "bool", 0), Field("TransColorIn", "colour", DEFAULT_COLOUR),
        Field("TransColorOut", "colour", DEFAULT_COLOUR), Field("DefaultColor", "bool", 1),
        Field("StandardSound", "bool", 0), Field("DefaultStyle", "choice", 0),
        Field("FgColorOut", "colour", 0), Field("BkColorOut", "colour", DEFAULT_COLOUR),
        Field("FgColorIn", "colour", 0), Field("BkColorIn", "colour", DEFAULT_COLOUR),
        Field("FgColorFocus", "colour", 0), Field("BkColorFocus", "colour", DEFAULT_COLOUR),
        Field("PicIn", "picture", b""), Field("PicOut", "picture", b""), Field("font", "font", b""),
        Field("OverSound", "sound", b""), Field("ClickSound", "sound", b""),
        Field("caption", "text", "超级按钮".encode("gbk")), Field("ToolTip", "text", b""),
        Field("TransColorDisabled", "colour", DEFAULT_COLOUR, since=2),
        Field("PicDisabled", "picture", b"", since=2),
    ]),
]
TYPE_BY_ID = {block_type.type_id: block_type for block_type in BLOCK_TYPES}
TYPE_BY_NAME = {block_type.name: block_type for block_type in BLOCK_TYPES}
TYPE_BY_NAME["MenuItem"] = None  # menu items have a record of their own and no block
TYPE_NAMES = {block_type.type_id: block_type.name for block_type in BLOCK_TYPES}
TYPE_NAMES[MENU_ITEM_TYPE] = "MenuItem"


def decode_block(block_type, block):
    """(version, {name: value}) of a block, or None when the block is not valid."""
    reader = Reader(block, what="property block")
    try:
        version = reader.u32()
        if version > block_type.highest:
            return None
        values = {}
        for field in block_type.fields:
            if field.since > version:
                continue
            if field.kind in ("int", "bool", "choice"):
                values[field.name] = signed(reader.u32())
            elif field.kind == "colour":
                values[field.name] = reader.u32()
            elif field.kind == "word":
                values[field.name] = reader.u16()
            elif field.kind == "items":
                count = reader.u16()
                if count == LONG_LIST_COUNT:
                    count = reader.u32()
                reader.check_count(count, 4)
                values[field.name] = [reader.counted() for _ in range(count)]
            else:
                values[field.name] = reader.counted()
        return version, values
    except DescribeError:
        return None


def encode_block(block_type, version, values):
    out = bytearray(u32(version))
    for field in block_type.fields:
        if field.since > version:
            continue
        value = values.get(field.name, field.default)
        if field.kind in ("int", "bool", "choice", "colour"):
            out += u32(value)
        elif field.kind == "word":
            out += u16(value)
        elif field.kind == "items":
            if len(value) < LONG_LIST_COUNT:
                out += u16(len(value))
            else:
                out += u16(LONG_LIST_COUNT) + u32(len(value))
            for text in value:
                out += counted(text)
        else:
            out += counted(value)
    return bytes(out)


# ---------------------------------------------------------------------------
# The stream: a window table, then the window records in table order. Windows and
# units are dicts with the keys used below.


def read_stream(data):
    reader = Reader(data)
    table_length = reader.u32()
    if table_length % 8:
        reader.fail("window table length is not a multiple of 8", 0)
    table = Reader(reader.take(table_length), 4)
    count = table_length // 8
    if count > reader.remaining() // 24:
        reader.fail("count larger than the bytes left", 0)
    windows = [{"id": table.u32()} for _ in range(count)]
    for window in windows:
        window["table-slot"] = table.u32()
    for window in windows:
        window["kept-word"] = reader.u32()
        window["second-id"] = reader.u32()
        window["kept-texts"] = [reader.counted(), reader.counted()]
        count_position = reader.position
        unit_count = reader.u32()
        list_length = reader.u32()
        list_position = reader.position
        window["units"] = read_unit_list(reader.take(list_length), unit_count, list_position, count_position)
    if reader.remaining():
        reader.fail("bytes after the last window record")
    return windows


def read_unit_list(data, unit_count, base, count_position):
    if unit_count > len(data) // 8:
        raise DescribeError(f"stream: count larger than the bytes left at byte {count_position}")
    entries_start = unit_count * 8
    entries_size = len(data) - entries_start
    ids = struct.unpack_from(f"<{unit_count}I", data, 0)
    offsets = struct.unpack_from(f"<{unit_count}I", data, unit_count * 4)
    places = []
    for index, offset in enumerate(offsets):
        where = base + unit_count * 4 + index * 4
        if entries_size < 4 or offset > entries_size - 4:
            raise DescribeError(f"stream: unit entry outside its unit list at byte {where}")
        (length,) = struct.unpack_from("<I", data, entries_start + offset)
        if length > entries_size - offset - 4:
            raise DescribeError(f"stream: unit entry outside its unit list at byte {where}")
        places.append((offset, offset + 4 + length, index))
    ordered = sorted(places)
    for previous, current in zip(ordered, ordered[1:]):
        if current[0] < previous[1]:
            raise DescribeError(f"stream: unit entries overlap at byte {base + unit_count * 4 + current[2] * 4}")
    units = []
    for (first, end, index) in places:
        start = entries_start + first + 4
        unit = read_unit(Reader(data[start:entries_start + end], base + start, short="unit record runs past its entry"))
        unit["id"] = ids[index]
        units.append(unit)
    return units


def read_unit(reader):
    unit = {"type": reader.u32(), "copy-link": reader.u32(),
            "reserved": [reader.u32() for _ in range(4)],
            "name": reader.zero_terminated(), "remark": reader.zero_terminated()}
    if unit["type"] == MENU_ITEM_TYPE:
        unit["menu-words"] = [reader.u32(), reader.u32()]
        unit["flags"] = reader.u32()
        unit["caption"] = reader.zero_terminated()
        unit["handler"] = reader.u32()
        unit["rest"] = reader.take(reader.remaining())
        return unit
    unit["live-object-slot"] = reader.u32()
    unit["rectangle"] = [signed(reader.u32()) for _ in range(4)]
    unit["cursor-handle-slot"] = reader.u32()
    unit["parent"] = reader.u32()
    page_count = reader.u32()
    reader.check_count(page_count, 4)
    unit["pages"] = [reader.u32() for _ in range(page_count)]
    unit["MousePointer"] = reader.counted()
    unit["tag"] = reader.zero_terminated()
    unit["reserved-after-tag"] = reader.u32()
    unit["flags"] = reader.u32()
    unit["focus-order"] = reader.u32()
    binding_count = reader.u32()
    reader.check_count(binding_count, 8)
    unit["events"] = [(reader.u32(), reader.u32()) for _ in range(binding_count)]
    unit["reserved-tail"] = reader.take(20)
    unit["block"] = reader.take(reader.remaining())
    return unit


def write_stream(windows):
    out = bytearray(u32(len(windows) * 8))
    for window in windows:
        out += u32(window["id"])
    for window in windows:
        out += u32(window["table-slot"])
    for window in windows:
        out += u32(window["kept-word"]) + u32(window["second-id"])
        for text in window["kept-texts"]:
            out += counted(text)
        units = window["units"]
        entries = [write_unit(unit) for unit in units]
        unit_list = bytearray()
        for unit in units:
            unit_list += u32(unit["id"])
        offset = 0
        for entry in entries:
            unit_list += u32(offset)
            offset += 4 + len(entry)
        for entry in entries:
            unit_list += counted(entry)
        out += u32(len(units)) + counted(bytes(unit_list))
    return bytes(out)


def write_unit(unit):
    what = f"unit {unit['id']:#010x}"
    out = bytearray(u32(unit["type"]) + u32(unit["copy-link"]))
    for word in unit["reserved"]:
        out += u32(word)
    out += zero_terminated(unit["name"], what) + zero_terminated(unit["remark"], what)
    if unit["type"] == MENU_ITEM_TYPE:
        out += u32(unit["menu-words"][0]) + u32(unit["menu-words"][1]) + u32(unit["flags"])
        out += zero_terminated(unit["caption"], what) + u32(unit["handler"]) + unit["rest"]
        return bytes(out)
    out += u32(unit["live-object-slot"])
    for value in unit["rectangle"]:
        out += u32(value)
    out += u32(unit["cursor-handle-slot"]) + u32(unit["parent"]) + u32(len(unit["pages"]))
    for page in unit["pages"]:
        out += u32(page)
    out += counted(unit["MousePointer"]) + zero_terminated(unit["tag"], what)
    out += u32(unit["reserved-after-tag"]) + u32(unit["flags"]) + u32(unit["focus-order"])
    out += u32(len(unit["events"]))
    for index, offset in unit["events"]:
        out += u32(index) + u32(offset)
    if len(unit["reserved-tail"]) != 20:
        raise DescribeError(f"{what}: reserved-tail must be 20 bytes")
    out += unit["reserved-tail"] + unit["block"]
    return bytes(out)


# ---------------------------------------------------------------------------
# The source format: a tokenizer, a parser into sections of (key, value) statements,
# and the conversion of values to stream fields.

TOKEN = re.compile(r"""
    (?P<space>[ \t\r]+) | (?P<comment>\#[^\n]*) | (?P<newline>\n)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<number>-?(?:0[xX][0-9A-Fa-f]+|[0-9]+))
  | (?P<name>[A-Za-z_][A-Za-z0-9_\-]*(?:::[A-Za-z_][A-Za-z0-9_]*)*)
  | (?P<punct>[\[\](),=:|])
""", re.VERBOSE)


class Call:
    """name(arguments): rgb(...), bytes(...), file(...), font(...), offset(...)."""

    def __init__(self, name, arguments):
        self.name, self.arguments = name, arguments


class Pair:
    """key = value or key: value inside parentheses."""

    def __init__(self, key, value):
        self.key, self.value = key, value


class Flags:
    """a | b | 0x10"""

    def __init__(self, parts):
        self.parts = parts


class Name(str):
    pass


class Text(bytes):
    pass


def unescape(literal, where):
    out = bytearray()
    index = 1
    while index < len(literal) - 1:
        char = literal[index]
        if char != "\\":
            try:
                out += char.encode("gbk")
            except UnicodeEncodeError:
                raise DescribeError(f"{where}: {char!r} has no GBK form") from None
            index += 1
            continue
        escape = literal[index + 1]
        if escape == "x":
            digits = literal[index + 2:index + 4]
            if not re.fullmatch(r"[0-9A-Fa-f]{2}", digits):
                raise DescribeError(f"{where}: \\x needs two hex digits")
            out.append(int(digits, 16))
            index += 4
            continue
        simple = {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"'}.get(escape)
        if simple is None:
            raise DescribeError(f"{where}: unknown escape \\{escape}")
        out += simple
        index += 2
    return Text(bytes(out))


class Parser:
    def __init__(self, text, path):
        self.path = path
        self.tokens = []
        line, position, depth = 1, 0, 0
        while position < len(text):
            match = TOKEN.match(text, position)
            if not match:
                raise DescribeError(f"{path}:{line}: cannot read {text[position:position + 10]!r}")
            kind, value = match.lastgroup, match.group()
            position = match.end()
            if kind == "newline":
                if depth == 0:
                    self.tokens.append(("newline", value, line))
                line += 1
            elif kind not in ("space", "comment"):
                if value in "([":
                    depth += 1
                elif value in ")]":
                    depth = max(depth - 1, 0)
                self.tokens.append((kind, value, line))
        self.tokens.append(("newline", "\n", line))
        self.tokens.append(("end", "", line))
        self.index = 0

    def peek(self):
        return self.tokens[self.index]

    def next(self):
        token = self.tokens[self.index]
        self.index += 1
        return token

    def where(self, token=None):
        return f"{self.path}:{(token or self.peek())[2]}"

    def expect(self, value):
        token = self.next()
        if token[1] != value:
            raise DescribeError(f"{self.where(token)}: expected {value!r}, found {token[1]!r}")

    def sections(self):
        """[(header, line, [(key, value, line)])]"""
        sections = []
        while self.peek()[0] != "end":
            token = self.peek()
            if token[0] == "newline":
                self.next()
                continue
            if token[1] == "[":
                self.next()
                header = []
                while self.peek()[1] != "]":
                    if self.peek()[0] in ("newline", "end"):
                        raise DescribeError(f"{self.where()}: unfinished section header")
                    header.append(self.value())
                self.next()
                sections.append((header, token[2], []))
                continue
            if token[0] != "name":
                raise DescribeError(f"{self.where()}: expected a key, found {token[1]!r}")
            if not sections:
                raise DescribeError(f"{self.where()}: {token[1]} before the first section")
            self.next()
            self.expect("=")
            value = self.value()
            if self.peek()[0] != "newline":
                raise DescribeError(f"{self.where()}: unexpected {self.peek()[1]!r} after the value of {token[1]}")
            sections[-1][2].append((token[1], value, token[2]))
        return sections

    def value(self):
        first = self.primary()
        if self.peek()[1] != "|":
            return first
        parts = [first]
        while self.peek()[1] == "|":
            self.next()
            parts.append(self.primary())
        return Flags(parts)

    def primary(self):
        token = self.next()
        kind, value = token[0], token[1]
        if kind == "number":
            return int(value, 0)
        if kind == "string":
            return unescape(value, self.where(token))
        if kind == "name":
            if self.peek()[1] == "(":
                self.next()
                return Call(value, self.items(")"))
            return Name(value)
        if value in "([":
            return self.items(")" if value == "(" else "]")
        raise DescribeError(f"{self.where(token)}: expected a value, found {value!r}")

    def items(self, closing):
        items = []
        while self.peek()[1] != closing:
            item = self.value()
            if self.peek()[1] in ("=", ":"):
                self.next()
                item = Pair(item, self.value())
            items.append(item)
            if self.peek()[1] == ",":
                self.next()
            elif self.peek()[1] != closing:
                raise DescribeError(f"{self.where()}: expected ',' or {closing!r}, found {self.peek()[1]!r}")
        self.next()
        return items


# ---------------------------------------------------------------------------
# Source values to stream fields.

FONT_FIELDS = [  # name, struct format; the 32-byte face name follows
    ("height", "i"), ("width", "i"), ("escapement", "i"), ("orientation", "i"), ("weight", "i"),
    ("italic", "B"), ("underline", "B"), ("strikeout", "B"), ("charset", "B"),
    ("output-precision", "B"), ("clip-precision", "B"), ("quality", "B"), ("pitch-and-family", "B"),
]
FONT_FORMAT = "<" + "".join(code for _, code in FONT_FIELDS) + f"{FACE_LENGTH}s"
UNIT_FLAGS = {"visible": 1, "disable": 2, "tabstop": 4}
MENU_FLAGS = {"hidden": 1, "disabled": 2, "checked": 4}


class Converter:
    """Turns the parsed values of one source file into stream fields."""

    def __init__(self, path, handlers, dependencies):
        self.path = path
        self.directory = os.path.dirname(os.path.abspath(path))
        self.handlers = handlers
        self.dependencies = dependencies
        self.where = path

    def fail(self, message):
        raise DescribeError(f"{self.where}: {message}")

    def integer(self, value, low=-0x80000000, high=0xFFFFFFFF):
        if isinstance(value, Name) and value in ("true", "false"):
            value = int(value == "true")
        if not isinstance(value, int) or isinstance(value, bool):
            self.fail("expected a number")
        if not low <= value <= high:
            self.fail(f"{value} is out of range")
        return value & 0xFFFFFFFF if high == 0xFFFFFFFF else value

    def colour(self, value):
        if isinstance(value, Name) and value == "default":
            return DEFAULT_COLOUR
        if isinstance(value, Call) and value.name == "rgb":
            if len(value.arguments) != 3:
                self.fail("rgb takes three numbers")
            red, green, blue = (self.integer(part, 0, 255) for part in value.arguments)
            return red | green << 8 | blue << 16
        return self.integer(value)

    def text(self, value):
        if not isinstance(value, Text):
            self.fail("expected a text in double quotes")
        return bytes(value)

    def data(self, value):
        """A byte block: none, bytes("hex"), file("path")."""
        if isinstance(value, Name) and value in ("none", "empty"):
            return b""
        if isinstance(value, Call) and value.name == "bytes":
            digits = ""
            if len(value.arguments) == 1 and isinstance(value.arguments[0], Text):
                digits = re.sub(r"\s+", "", value.arguments[0].decode("latin-1"))
            if not re.fullmatch(r"(?:[0-9A-Fa-f]{2})+", digits):
                self.fail('bytes takes one text of hex digit pairs, as in bytes("00ff")')
            return bytes.fromhex(digits)
        if isinstance(value, Call) and value.name == "file" and len(value.arguments) == 1:
            name = self.text(value.arguments[0]).decode("utf-8")
            path = os.path.normpath(os.path.join(self.directory, name))
            self.dependencies.append(path)
            try:
                with open(path, "rb") as file:
                    return file.read()
            except OSError as error:
                self.fail(f"cannot read {name}: {error.strerror}")
        self.fail('expected none, bytes("hex") or file("name")')

    def catalogue_names(self, value):
        """catalogue("file"): the names of an item catalogue, one list row each."""
        if len(value.arguments) != 1:
            self.fail('catalogue takes one file name, as in catalogue("catalogue.txt")')
        name = self.text(value.arguments[0]).decode("utf-8")
        path = os.path.normpath(os.path.join(self.directory, name))
        self.dependencies.append(path)
        try:
            return [Text(item_name) for _, item_name in catalogue.read_catalogue(path)]
        except OSError as error:
            self.fail(f"cannot read {name}: {error.strerror}")
        except catalogue.CatalogueError as error:
            self.fail(str(error))

    def font(self, value):
        if not (isinstance(value, Call) and value.name == "font"):
            return self.data(value)
        fields = {}
        for argument in value.arguments:
            if not isinstance(argument, Pair) or not isinstance(argument.key, Name):
                self.fail("font takes name = value pairs")
            if argument.key in fields:
                self.fail(f"font field {argument.key} given twice")
            fields[argument.key] = argument.value
        face = self.text(fields.pop("face", Text(b"")))
        if len(face) > FACE_LENGTH:
            self.fail(f"font face longer than {FACE_LENGTH} bytes")
        numbers = []
        for name, code in FONT_FIELDS:
            low, high = (-0x80000000, 0x7FFFFFFF) if code == "i" else (0, 255)
            numbers.append(self.integer(fields.pop(name, 0), low, high))
        if fields:
            self.fail(f"unknown font field {sorted(fields)[0]}")
        return struct.pack(FONT_FORMAT, *numbers, face.ljust(FACE_LENGTH, b"\0"))

    def flags(self, value, names):
        parts = value.parts if isinstance(value, Flags) else [value]
        result = 0
        for part in parts:
            if isinstance(part, Name) and part == "none":
                continue
            if isinstance(part, Name):
                if part not in names:
                    self.fail(f"unknown flag {part}; known: {', '.join(names)}")
                result |= names[part]
            else:
                result |= self.integer(part)
        return result

    def handler(self, value):
        if isinstance(value, Name) and value == "none":
            return NO_HANDLER
        if isinstance(value, Call) and value.name == "offset" and len(value.arguments) == 1:
            offset = self.integer(value.arguments[0])
            # The frame calls through the slot an offset names: it must be a whole slot.
            if offset != NO_HANDLER and (offset < 0 or offset % HANDLER_SLOT_SIZE != 0
                                         or offset // HANDLER_SLOT_SIZE >= len(self.handlers)):
                self.fail(f"offset({offset:#x}) is not a slot of the {len(self.handlers)}-slot handler table")
            return offset
        if isinstance(value, Name):
            if value not in self.handlers:
                self.fail(f"handler {value} is not in the handler list")
            return self.handlers.index(value) * HANDLER_SLOT_SIZE
        self.fail("expected a handler name, none or offset(number)")

    def numbers(self, value, count=None):
        if not isinstance(value, list):
            self.fail("expected a list in parentheses")
        if count is not None and len(value) != count:
            self.fail(f"expected {count} numbers")
        return [self.integer(item) for item in value]

    def events(self, value):
        if not isinstance(value, list):
            self.fail("expected (index: handler, ...)")
        events = []
        for item in value:
            if not isinstance(item, Pair):
                self.fail("an event binding is index: handler")
            events.append((self.integer(item.key), self.handler(item.value)))
        return events

    def property_value(self, field, value):
        kind = field.kind
        if kind in ("int", "bool", "choice"):
            return signed(self.integer(value))
        if kind == "colour":
            return self.colour(value)
        if kind == "word":
            return self.integer(value, 0, 0xFFFF)
        if kind == "text":
            return self.text(value)
        if kind == "font":
            return self.font(value)
        if kind == "itemdata" and isinstance(value, list):
            return b"".join(u32(number) for number in self.numbers(value))
        if kind == "items" and isinstance(value, Call) and value.name == "catalogue":
            return self.catalogue_names(value)
        if kind == "items":
            if not isinstance(value, list):
                self.fail('expected a list of texts in brackets or catalogue("file")')
            return [self.text(item) for item in value]
        return self.data(value)


def read_handler_list(path):
    handlers = []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            name = line.split("#", 1)[0].strip()
            if not name:
                continue
            if not re.fullmatch(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*", name):
                raise DescribeError(f"{path}:{number}: {name!r} is not a routine name")
            if name in ("none", "offset"):
                raise DescribeError(f"{path}:{number}: {name} is a word of the source format")
            if name in handlers:
                raise DescribeError(f"{path}:{number}: {name} is listed twice")
            handlers.append(name)
    return handlers


def read_source(path, handlers, dependencies):
    """(table position, window dict) of one window source file."""
    with open(path, encoding="utf-8") as file:
        sections = Parser(file.read(), path).sections()
    convert = Converter(path, handlers, dependencies)
    if not sections or sections[0][0] != [Name("window")]:
        raise DescribeError(f"{path}: the file starts with a [window] section")

    def statements_of(section):
        statements = {}
        for key, value, line in section[2]:
            if key in statements:
                raise DescribeError(f"{path}:{line}: {key} given twice")
            statements[key] = (value, line)
        return statements

    def get(statements, key, convert_value, default):
        if key not in statements:
            return default
        value, line = statements.pop(key)
        convert.where = f"{path}:{line}: {key}"
        return convert_value(value)

    def leftovers(statements, what):
        if statements:
            key, (_, line) = next(iter(statements.items()))
            raise DescribeError(f"{path}:{line}: {key} is not a field of {what}")

    statements = statements_of(sections[0])
    if "id" not in statements or "position" not in statements:
        raise DescribeError(f"{path}:{sections[0][1]}: [window] needs id and position")
    window = {
        "id": get(statements, "id", convert.integer, 0),
        "table-slot": get(statements, "table-slot", convert.integer, 0),
        "kept-word": get(statements, "kept-word", convert.integer, 0),
        "second-id": get(statements, "second-id", convert.integer, 0),
        "kept-texts": [get(statements, "kept-text-1", convert.text, b""),
                       get(statements, "kept-text-2", convert.text, b"")],
        "units": [],
    }
    position = get(statements, "position", lambda value: convert.integer(value, 0, 0xFFFF), 0)
    leftovers(statements, "[window]")

    for section in sections[1:]:
        header, line = section[0], section[1]
        if len(header) != 2 or header[0] != "unit" or not isinstance(header[1], int):
            raise DescribeError(f"{path}:{line}: a section header is [unit <id>]")
        convert.where = f"{path}:{line}"
        unit_id = convert.integer(header[1])
        statements = statements_of(section)
        what = f"[unit {unit_id:#010x}]"
        if "type" not in statements:
            raise DescribeError(f"{path}:{line}: {what} needs a type")

        def type_id(value):
            if isinstance(value, Name):
                for known, name in TYPE_NAMES.items():
                    if name == value:
                        return known
                convert.fail(f"unknown type {value}; give a type id number for other types")
            return convert.integer(value)

        unit = {"id": unit_id, "type": get(statements, "type", type_id, 0)}
        unit["copy-link"] = get(statements, "copy-link", convert.integer, 0)
        unit["reserved"] = get(statements, "reserved", lambda value: convert.numbers(value, 4), [0, 0, 0, 0])
        unit["name"] = get(statements, "name", convert.text, b"")
        unit["remark"] = get(statements, "remark", convert.text, b"")
        if unit["type"] == MENU_ITEM_TYPE:
            unit["menu-words"] = get(statements, "menu-words", lambda value: convert.numbers(value, 2), [0, 0])
            unit["flags"] = get(statements, "flags", lambda value: convert.flags(value, MENU_FLAGS), 0)
            unit["caption"] = get(statements, "caption", convert.text, b"")
            unit["handler"] = get(statements, "handler", convert.handler, NO_HANDLER)
            unit["rest"] = get(statements, "rest", convert.data, b"")
            leftovers(statements, what)
            window["units"].append(unit)
            continue
        for required in ("rectangle", "flags"):
            if required not in statements:
                raise DescribeError(f"{path}:{line}: {what} needs {required}")
        unit["live-object-slot"] = get(statements, "live-object-slot", convert.integer, 0)
        unit["rectangle"] = [signed(number) for number in
                             get(statements, "rectangle", lambda value: convert.numbers(value, 4), None)]
        unit["cursor-handle-slot"] = get(statements, "cursor-handle-slot", convert.integer, 0)
        unit["parent"] = get(statements, "parent", convert.integer, 0)
        unit["pages"] = get(statements, "pages", convert.numbers, [])
        unit["MousePointer"] = get(statements, "MousePointer",
                                   lambda value: u32(convert.integer(value)) if isinstance(value, int)
                                   else convert.data(value), bytes(4))
        unit["tag"] = get(statements, "tag", convert.text, b"")
        unit["reserved-after-tag"] = get(statements, "reserved-after-tag", convert.integer, 0)
        unit["flags"] = get(statements, "flags", lambda value: convert.flags(value, UNIT_FLAGS), 0)
        unit["focus-order"] = get(statements, "focus-order", convert.integer, 0)
        unit["events"] = get(statements, "events", convert.events, [])
        unit["reserved-tail"] = get(statements, "reserved-tail", convert.data, bytes(20))
        unit["block"] = unit_block(unit["type"], statements, get, convert, path, line, what)
        leftovers(statements, what)
        window["units"].append(unit)
    return position, window


def unit_block(type_id, statements, get, convert, path, line, what):
    if "block" in statements:
        raw = get(statements, "block", convert.data, b"")
        for key, (_, key_line) in statements.items():
            if key == "version" or key in TYPE_BY_ID.get(type_id, BlockType("", 0, 0, [])).by_name:
                raise DescribeError(f"{path}:{key_line}: {key} together with block")
        return raw
    block_type = TYPE_BY_ID.get(type_id)
    if block_type is None:
        return b""
    given = [key for key in statements if key in block_type.by_name]
    if not given and "version" not in statements:
        return b""  # no properties: the empty block, which means all defaults
    version = get(statements, "version", lambda value: convert.integer(value, 0, block_type.highest),
                  block_type.highest)
    values = {}
    for key in given:
        field = block_type.by_name[key]
        if field.since > version:
            raise DescribeError(f"{path}:{statements[key][1]}: {key} needs block version {field.since}")
        values[key] = get(statements, key, lambda value: convert.property_value(field, value), None)
    return encode_block(block_type, version, values)


def build(sources, handlers):
    """(stream bytes, files read)"""
    dependencies = []
    placed = {}
    for path in sources:
        position, window = read_source(path, handlers, dependencies)
        if position in placed:
            raise DescribeError(f"{path}: table position {position} is also that of {placed[position][0]}")
        placed[position] = (path, window)
    for position in range(len(placed)):
        if position not in placed:
            raise DescribeError(f"no window source has table position {position}")
    return write_stream([placed[position][1] for position in range(len(placed))]), dependencies


# ---------------------------------------------------------------------------
# Printing a stream as sources.


def quote(data):
    """A source text literal that gives back exactly `data`."""
    out = []
    index = 0
    while index < len(data):
        byte = data[index]
        if byte < 0x80:
            char = chr(byte)
            escapes = {"\n": "\\n", "\r": "\\r", "\t": "\\t", "\\": "\\\\", '"': '\\"'}
            out.append(escapes.get(char, char if 0x20 <= byte < 0x7F else f"\\x{byte:02X}"))
            index += 1
            continue
        pair = data[index:index + 2]
        try:
            char = pair.decode("gbk")
            good = len(pair) == 2 and len(char) == 1 and char.encode("gbk") == pair and char.isprintable()
        except UnicodeError:
            good = False
        out.append(char if good else f"\\x{byte:02X}")
        index += 2 if good else 1
    return '"' + "".join(out) + '"'


def extension_of(data):
    if data[:2] == b"\xFF\xD8":
        return "jpg"
    if data[:2] == b"BM":
        return "bmp"
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return "gif"
    if data[:4] == b"\0\0\1\0":
        return "ico"
    if data[:4] == b"\0\0\2\0":
        return "cur"
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        return "wav"
    if data[:4] == b"MThd":
        return "mid"
    return "bin"


class Printer:
    def __init__(self, directory, stem, handlers):
        self.directory = directory
        self.stem = stem
        self.handlers = handlers
        self.files = set()

    def data(self, data, label, always_file=False):
        if not data:
            return "none"
        if len(data) <= INLINE_LIMIT and not always_file:
            return f'bytes("{data.hex()}")'
        name = f"{self.stem}/{label}.{extension_of(data)}"
        if name in self.files:
            raise DescribeError(f"two blocks would be written to {name}")
        self.files.add(name)
        path = os.path.join(self.directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)
        return f"file({quote(name.encode('utf-8'))})"

    def handler(self, offset):
        if offset == NO_HANDLER:
            return "none"
        if offset % HANDLER_SLOT_SIZE == 0 and offset // HANDLER_SLOT_SIZE < len(self.handlers):
            return self.handlers[offset // HANDLER_SLOT_SIZE]
        return f"offset({offset:#x})"

    def font(self, data, label):
        if len(data) != FONT_LENGTH:
            return self.data(data, label)
        values = struct.unpack(FONT_FORMAT, data)
        face = values[-1].rstrip(b"\0")
        parts = [f"face = {quote(face)}"]
        for (name, _), number in zip(FONT_FIELDS, values):
            if number or name in ("height", "weight"):
                parts.append(f"{name} = {number}")
        return "font(" + ", ".join(parts) + ")"

    def property_value(self, field, value, label):
        kind = field.kind
        if kind == "bool" and value in (0, 1):
            return "true" if value else "false"
        if kind in ("int", "bool", "choice", "word"):
            return str(value)
        if kind == "colour":
            if value == DEFAULT_COLOUR:
                return "default"
            if value >> 24 == 0:
                return f"rgb({value & 0xFF}, {value >> 8 & 0xFF}, {value >> 16 & 0xFF})"
            return f"{value:#010x}"
        if kind == "text":
            return quote(value)
        if kind == "font":
            return self.font(value, label)
        if kind == "itemdata" and value and len(value) % 4 == 0:
            return "(" + ", ".join(str(signed(number)) for number in struct.unpack(f"<{len(value) // 4}I", value)) + ")"
        if kind == "items":
            if not value:
                return "[]"
            return "[\n" + "".join(f"  {quote(text)},\n" for text in value) + "]"
        return self.data(value, label, always_file=kind in ("picture", "icon", "sound"))


def flags_text(value, names):
    parts = [name for name, bit in names.items() if value & bit]
    rest = value & ~sum(names.values())
    if rest:
        parts.append(f"{rest:#x}")
    return " | ".join(parts) if parts else "none"


def print_window(window, position, printer):
    lines = ["# Window description source; tools/describe.py builds it.", "[window]",
             f"id = {window['id']:#010x}", f"position = {position}"]
    if window["table-slot"]:
        lines.append(f"table-slot = {window['table-slot']:#x}")
    lines.append(f"kept-word = {window['kept-word']:#x}")
    lines.append(f"second-id = {window['second-id']:#010x}")
    for number, text in enumerate(window["kept-texts"], 1):
        if text:
            lines.append(f"kept-text-{number} = {quote(text)}")
    for unit in window["units"]:
        lines += [""] + print_unit(unit, printer)
    return "\n".join(lines) + "\n"


def print_unit(unit, printer):
    label = f"{unit['id']:08x}"
    lines = [f"[unit {unit['id']:#010x}]"]
    type_name = TYPE_NAMES.get(unit["type"])
    lines.append(f"type = {type_name if type_name else format(unit['type'], '#010x')}")
    lines.append(f"name = {quote(unit['name'])}")
    if unit["remark"]:
        lines.append(f"remark = {quote(unit['remark'])}")
    if unit["copy-link"]:
        lines.append(f"copy-link = {unit['copy-link']:#010x}")
    if any(unit["reserved"]):
        lines.append("reserved = (" + ", ".join(f"{word:#x}" for word in unit["reserved"]) + ")")
    if unit["type"] == MENU_ITEM_TYPE:
        lines.append(f"caption = {quote(unit['caption'])}")
        lines.append(f"flags = {flags_text(unit['flags'], MENU_FLAGS)}")
        if any(unit["menu-words"]):
            lines.append("menu-words = (" + ", ".join(f"{word:#x}" for word in unit["menu-words"]) + ")")
        lines.append(f"handler = {printer.handler(unit['handler'])}")
        if unit["rest"]:
            lines.append(f"rest = {printer.data(unit['rest'], label + '-rest')}")
        return lines
    lines.append("rectangle = (" + ", ".join(str(number) for number in unit["rectangle"]) + ")")
    lines.append(f"flags = {flags_text(unit['flags'], UNIT_FLAGS)}")
    if unit["parent"]:
        lines.append(f"parent = {unit['parent']:#010x}")
    if unit["pages"]:
        lines.append("pages = (" + ", ".join(f"{page:#x}" for page in unit["pages"]) + ")")
    if unit["focus-order"]:
        lines.append(f"focus-order = {unit['focus-order']}")
    if unit["tag"]:
        lines.append(f"tag = {quote(unit['tag'])}")
    cursor = unit["MousePointer"]
    if cursor != bytes(4):
        value = str(signed(struct.unpack("<I", cursor)[0])) if len(cursor) == 4 else \
            printer.data(cursor, label + "-MousePointer")
        lines.append(f"MousePointer = {value}")
    if unit["events"]:
        lines.append("events = (" + ", ".join(f"{signed(index)}: {printer.handler(offset)}"
                                              for index, offset in unit["events"]) + ")")
    for key in ("live-object-slot", "cursor-handle-slot", "reserved-after-tag"):
        if unit[key]:
            lines.append(f"{key} = {unit[key]:#x}")
    if any(unit["reserved-tail"]):
        lines.append(f"reserved-tail = {printer.data(unit['reserved-tail'], label + '-reserved-tail')}")
    lines += print_block(unit, printer, label)
    return lines


def print_block(unit, printer, label):
    block = unit["block"]
    block_type = TYPE_BY_ID.get(unit["type"])
    if not block:
        return []  # the empty block: all defaults
    decoded = decode_block(block_type, block) if block_type else None
    if decoded is None or encode_block(block_type, *decoded) != block:
        return [f"block = {printer.data(block, label + '-block')}"]
    version, values = decoded
    lines = []
    for field in block_type.fields:
        if field.name in values and values[field.name] != field.default:
            text = printer.property_value(field, values[field.name], f"{label}-{field.name}")
            lines.append(f"{field.name} = {text}")
    if version != block_type.highest or not lines:
        lines.insert(0, f"version = {version}")
    return lines


def print_stream(data, handlers, directory):
    windows = read_stream(data)
    os.makedirs(directory, exist_ok=True)
    written = []
    for position, window in enumerate(windows):
        stem = f"{position}-{window['id']:08x}"
        text = print_window(window, position, Printer(directory, stem, handlers))
        path = os.path.join(directory, stem + ".window")
        with open(path, "w", encoding="utf-8", newline="\n") as file:
            file.write(text)
        written.append(path)
    return written


# ---------------------------------------------------------------------------
# The program's C++ source: the stream as bytes and the handler table.


def cpp_source(data, handlers):
    lines = ["// Generated by tools/describe.py from the window description sources; do not edit.",
             "#include <cstdint>", "", '#include "description/handler_table.h"', ""]
    for handler in handlers:
        *spaces, name = handler.split("::")
        opening = "".join(f"namespace {space} {{ " for space in spaces)
        lines.append(f"{opening}void {name}();{' }' * len(spaces)}")
    lines.append("")
    lines.append("extern const HandlerSlot kHandlerTable[] = {")
    lines += [f"    {{{handler}}}," for handler in handlers] or ["    {nullptr},"]
    lines.append("};")
    lines.append(f"extern const std::uint32_t kHandlerCount = {len(handlers)};")
    lines.append("")
    lines.append(f"extern const std::uint32_t kWindowDescriptionLength = {len(data)};")
    lines.append("extern const unsigned char kWindowDescription[] = {")
    for start in range(0, len(data), 24):
        lines.append("    " + ",".join(str(byte) for byte in data[start:start + 24]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def depfile_path(path):
    return os.path.abspath(path).replace("\\", "/").replace(" ", "\\ ")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as file:
            if file.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as file:
        file.write(data)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    build_command = commands.add_parser("build", help="window sources to a stream")
    build_command.add_argument("sources", nargs="+")
    build_command.add_argument("--handlers", required=True)
    build_command.add_argument("-o", "--output", required=True, help="the stream")
    build_command.add_argument("--cpp", help="also write the program's C++ source here")
    build_command.add_argument("--depfile", help="also write the files read, for the build system")
    print_command = commands.add_parser("print", help="a stream to window sources")
    print_command.add_argument("stream")
    print_command.add_argument("--handlers", required=True)
    print_command.add_argument("-o", "--output", required=True, help="directory for the sources")
    options = parser.parse_args(arguments)

    try:
        handlers = read_handler_list(options.handlers)
        if options.command == "build":
            data, dependencies = build(options.sources, handlers)
            write_if_changed(options.output, data)
            if options.cpp:
                write_if_changed(options.cpp, cpp_source(data, handlers).encode("utf-8"))
            if options.depfile:
                inputs = [options.handlers] + options.sources + sorted(set(dependencies))
                target = options.cpp or options.output
                text = depfile_path(target) + ": " + " \\\n  ".join(depfile_path(path) for path in inputs) + "\n"
                write_if_changed(options.depfile, text.encode("utf-8"))
        else:
            with open(options.stream, "rb") as file:
                print_stream(file.read(), handlers, options.output)
    except (DescribeError, OSError) as error:
        print(f"describe.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
