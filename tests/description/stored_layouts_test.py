#!/usr/bin/env python3
"""tools/describe.py's copy of every stored layout agrees with the program's own tables,
field by field: name, kind, order, default and the version that added it.

  stored_layouts_test.py DUMP_PROGRAM   (stored_layouts_dump, built from the program's tables)
"""
import copy
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import describe  # noqa: E402

DUMP_PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None

# The tool's kinds say how a source writes a value; the program's say how its bytes are laid
# out. Each of the tool's kinds has exactly one layout.
LAYOUT_OF_KIND = {
    "int": "integer", "bool": "integer", "choice": "integer", "colour": "word", "word": "character",
    "text": "text", "items": "rows",
    "picture": "bytes", "icon": "bytes", "sound": "bytes", "bytes": "bytes", "font": "bytes", "itemdata": "bytes",
}


def parse_default(layout, text):
    if layout in ("text", "bytes"):
        return bytes.fromhex(text[1:])
    if layout == "rows":
        return [bytes.fromhex(row) for row in text[1:].split(",")] if len(text) > 1 else []
    return int(text)


def program_layouts(dump):
    """{type id: (name, highest, [(name, layout, since, default)])} from the dump's lines."""
    types = {}
    for line in dump.splitlines():
        words = line.split(" ")
        if words[0] == "type":
            fields = []
            types[int(words[1], 16)] = (words[2], int(words[3]), fields)
        elif words[0] == "field":
            fields.append((words[1], words[2], int(words[3]), parse_default(words[2], words[4])))
        else:
            raise ValueError(f"unexpected line {line!r}")
    return types


def tool_layouts(block_types):
    """The same shape from the tool's table."""
    types = {}
    for block_type in block_types:
        fields = []
        for field in block_type.fields:
            default = field.default
            if isinstance(default, str):  # a text default must already be GBK bytes
                default = ("str", default)
            fields.append((field.name, LAYOUT_OF_KIND.get(field.kind, f"unknown kind {field.kind}"), field.since,
                           default))
        types[block_type.type_id] = (block_type.name, block_type.highest, fields)
    return types


def disagreements(program, tool):
    """Every place where the tool's layouts differ from the program's, one line each."""
    found = []
    for type_id in sorted(set(program) | set(tool)):
        if type_id not in tool:
            found.append(f"type {type_id:08X} ({program[type_id][0]}): missing from the tool")
            continue
        if type_id not in program:
            found.append(f"type {type_id:08X} ({tool[type_id][0]}): the program has no block for it")
            continue
        (name, highest, fields), (tool_name, tool_highest, tool_fields) = program[type_id], tool[type_id]
        if tool_name != name:
            found.append(f"type {type_id:08X}: named {tool_name} by the tool, {name} by the program")
        if tool_highest != highest:
            found.append(f"{name}: highest version {tool_highest} in the tool, {highest} in the program")
        for position in range(max(len(fields), len(tool_fields))):
            ours = fields[position] if position < len(fields) else None
            theirs = tool_fields[position] if position < len(tool_fields) else None
            if ours != theirs:
                found.append(f"{name} field {position}: the tool has {theirs}, the program {ours}")
    return found


class StoredLayouts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if DUMP_PROGRAM is None:
            raise unittest.SkipTest("no dump program given")
        result = subprocess.run([DUMP_PROGRAM], capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError(result.stderr)
        cls.program = program_layouts(result.stdout)

    def test_the_tool_states_every_field_as_the_program_does(self):
        self.assertEqual(len(self.program), len(describe.BLOCK_TYPES))
        self.assertEqual(disagreements(self.program, tool_layouts(describe.BLOCK_TYPES)), [])

    def test_any_one_field_that_differs_is_found(self):
        def edit_box(types):
            return next(block_type for block_type in types if block_type.name == "EditBox")

        def swap_equal_defaults(types):
            # Two choices that start at 0: a block of defaults keeps its bytes.
            fields = edit_box(types).fields
            first = next(i for i, field in enumerate(fields) if field.name == "ScrollBars")
            second = next(i for i, field in enumerate(fields) if field.name == "Alignment")
            self.assertEqual((fields[first].kind, fields[first].default), (fields[second].kind, fields[second].default))
            fields[first], fields[second] = fields[second], fields[first]

        def set_field(field_name, **changes):
            def change(types):
                field = next(field for field in edit_box(types).fields if field.name == field_name)
                for key, value in changes.items():
                    setattr(field, key, value)
            return change

        def drop_last(types):
            edit_box(types).fields.pop()

        def set_highest(types):
            edit_box(types).highest += 1

        cases = [
            # (what, change to a copy of the tool's table, fields named in the report)
            ("two fields with equal defaults swapped", swap_equal_defaults, ["field 6", "field 7"]),
            ("a field renamed", set_field("HideSel", name="HideSelection"), ["field 3"]),
            ("a colour stated as an int", set_field("TextColor", kind="int"), ["field 1"]),
            ("a character stated as a colour", set_field("PasswordChar", kind="colour"), ["field 9"]),
            ("a default changed", set_field("AdjustMax", default=99), ["field 13"]),
            ("a text default not in GBK bytes", set_field("Content", default=""), ["field 17"]),
            ("a field added a version later", set_field("DataColumn", since=3), ["field 19"]),
            ("a field missing", drop_last, ["field 19"]),
            ("another highest version", set_highest, ["highest version 3"]),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                types = copy.deepcopy(describe.BLOCK_TYPES)
                change(types)
                found = disagreements(self.program, tool_layouts(types))
                self.assertTrue(found, "the difference went unnoticed")
                self.assertTrue(all(line.startswith("EditBox") for line in found), found)
                for fragment in expected:
                    self.assertTrue(any(fragment in line for line in found), found)


if __name__ == "__main__":
    unittest.main()
