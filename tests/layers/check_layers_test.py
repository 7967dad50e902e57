#!/usr/bin/env python3
"""tools/check-layers.py over small trees: each row is the files of a tree and whether
the check must refuse it."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "tools" / "check-layers.py"

CASES = [
    # (name, {path: text}, refused, the faulty file named in the report)
    ("down", {"editor/a.cpp": '#include "commands/values.h"\n#include "base/memory.h"\n'}, False, None),
    ("own folder", {"app/a.cpp": '#include "app/frame.h"\n#include "frame.h"\n'}, False, None),
    ("system and library includes", {"base/a.cpp": "#include <windows.h>\n#include \"jpeglib.h\"\n"}, False, None),
    ("ui on everything", {"ui/a.cpp": '#include "controls/x.h"\n#include "app/y.h"\n#include "editor/z.h"\n'},
     False, None),
    ("up", {"base/a.cpp": '#include "base/b.h"\n#include "app/frame.h"\n'}, True, "base/a.cpp:2"),
    ("up from a header", {"commands/a.h": '#pragma once\n#include "editor/save_editor.h"\n'}, True, "commands/a.h:2"),
    ("sideways", {"editor/a.cpp": '#include "description/description.h"\n'}, True, "editor/a.cpp:1"),
    ("beside the program", {"cli/a.cpp": '#include "ui/program.h"\n'}, True, "cli/a.cpp:1"),
    ("the window system on a control", {"app/nested/a.cpp": '  #  include "controls/control_types.h"\n'},
     True, "app/nested/a.cpp:1"),
    ("outside the layers", {"commands/a.cpp": '#include "tests/support/log_file.h"\n'}, True, "commands/a.cpp:1"),
]


class CheckLayersTest(unittest.TestCase):
    def test_trees(self):
        for name, files, refused, faulty in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                for path, text in files.items():
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(text, encoding="utf-8")
                run = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1 if refused else 0, run.stdout + run.stderr)
                if faulty:
                    self.assertIn(faulty, run.stderr)
                else:
                    self.assertEqual(run.stderr, "")


if __name__ == "__main__":
    unittest.main()
