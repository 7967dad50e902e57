#!/usr/bin/env python3
"""tools/check-layers.py over small trees: each row is the files of a tree and whether
the check must refuse it. Every tree carries the repository's own CMakeLists.txt of the
layer folders (the link graph), changed where a row says so."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
CHECK = REPOSITORY / "tools" / "check-layers.py"
LAYER_FOLDERS = ["base", "commands", "description", "editor", "decoders", "app", "controls", "ui", "cli"]

CASES = [
    # (name, {path: text}, {CMakeLists path: (old, new)}, refused, the fault named in the report)
    ("down", {"editor/a.cpp": '#include "commands/values.h"\n#include "base/memory.h"\n'}, {}, False, None),
    ("own folder", {"app/a.cpp": '#include "app/frame.h"\n#include "frame.h"\n'}, {}, False, None),
    ("system and library includes", {"base/a.cpp": "#include <windows.h>\n#include \"jpeglib.h\"\n"}, {},
     False, None),
    ("ui on everything", {"ui/a.cpp": '#include "controls/x.h"\n#include "app/y.h"\n#include "editor/z.h"\n'},
     {}, False, None),
    ("up", {"base/a.cpp": '#include "base/b.h"\n#include "app/frame.h"\n'}, {}, True, "base/a.cpp:2"),
    ("up from a header", {"commands/a.h": '#pragma once\n#include "editor/save_editor.h"\n'}, {}, True,
     "commands/a.h:2"),
    ("sideways", {"editor/a.cpp": '#include "description/description.h"\n'}, {}, True, "editor/a.cpp:1"),
    ("beside the program", {"cli/a.cpp": '#include "ui/program.h"\n'}, {}, True, "cli/a.cpp:1"),
    ("the window system on a control", {"app/nested/a.cpp": '  #  include "controls/control_types.h"\n'}, {},
     True, "app/nested/a.cpp:1"),
    ("outside the layers", {"commands/a.cpp": '#include "tests/support/log_file.h"\n'}, {}, True,
     "commands/a.cpp:1"),
    # The frame does not link the editor, so it may not know it.
    ("the frame on the editor", {"app/a.cpp": '#include "editor/save_editor.h"\n'}, {}, True, "app/a.cpp:1"),
    ("a control on the editor", {"controls/a.cpp": '#include "editor/save_editor.h"\n'}, {}, True,
     "controls/a.cpp:1"),
    ("the command line on the description", {"cli/a.cpp": '#include "description/description.h"\n'}, {}, True,
     "cli/a.cpp:1"),
    # The table and the links must say the same.
    ("a link the table does not allow", {},
     {"description/CMakeLists.txt": ("PUBLIC jichuan_base)", "PUBLIC jichuan_base jichuan_commands)")}, True,
     "description/ links commands/, which the layer table does not allow"),
    ("a link taken away", {"app/a.cpp": '#include "description/description.h"\n'},
     {"app/CMakeLists.txt": ("jichuan_description ", "")}, True,
     "the layer table lets app/ include description/, which no target of app/ links"),
    # Files of one folder that include each other.
    ("two files", {"app/a.cpp": '#include "app/a.h"\n#include "app/b.h"\n', "app/a.h": "#pragma once\n",
                   "app/b.h": "#pragma once\n", "app/b.cpp": '#include "app/b.h"\n#include "app/a.h"\n'},
     {}, True, "app/: files include each other: a -> b -> a"),
    ("a header including back", {"editor/a.h": '#include "editor/b.h"\n', "editor/b.h": "#pragma once\n",
                                 "editor/b.cpp": '#include "editor/a.h"\n'},
     {}, True, "editor/: files include each other: a -> b -> a"),
    ("through a chain, by bare names", {"cli/a.cpp": '#include "b.h"\n', "cli/b.h": "", "cli/b.cpp": '#include "c.h"\n',
                                        "cli/c.h": "", "cli/c.cpp": '#include "a.h"\n', "cli/a.h": ""},
     {}, True, "cli/: files include each other: a -> b -> c -> a"),
    ("in a folder of a folder", {"app/x/a.cpp": '#include "b.h"\n', "app/x/b.h": "",
                                 "app/x/b.cpp": '#include "app/x/a.h"\n', "app/x/a.h": ""},
     {}, True, "app/: files include each other: x/a -> x/b -> x/a"),
    ("a chain is no cycle", {"app/a.cpp": '#include "app/a.h"\n#include "app/b.h"\n', "app/a.h": "",
                             "app/b.h": '#include "app/c.h"\n', "app/b.cpp": '#include "app/b.h"\n#include "app/c.h"\n',
                             "app/c.h": "", "app/c.cpp": '#include "app/c.h"\n'}, {}, False, None),
    ("the same name in two folders", {"app/a.cpp": '#include "commands/a.h"\n', "commands/a.h": "",
                                      "commands/a.cpp": '#include "base/a.h"\n', "base/a.h": ""}, {}, False, None),
]


def make_tree(root, files, cmake_edits):
    for folder in LAYER_FOLDERS:
        (root / folder).mkdir()
        shutil.copy(REPOSITORY / folder / "CMakeLists.txt", root / folder / "CMakeLists.txt")
    for path, (old, new) in cmake_edits.items():
        text = (root / path).read_text(encoding="utf-8")
        assert old in text, f"{path} no longer holds {old!r}"
        (root / path).write_text(text.replace(old, new), encoding="utf-8")
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text, encoding="utf-8")


class CheckLayersTest(unittest.TestCase):
    def test_trees(self):
        for name, files, cmake_edits, refused, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                make_tree(root, files, cmake_edits)
                run = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1 if refused else 0, run.stdout + run.stderr)
                if fault:
                    self.assertIn(fault, run.stderr)
                else:
                    self.assertEqual(run.stderr, "")

    def test_a_missing_link_list_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            make_tree(root, {}, {})
            (root / "editor" / "CMakeLists.txt").unlink()
            run = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("editor/CMakeLists.txt: missing", run.stderr)


if __name__ == "__main__":
    unittest.main()
