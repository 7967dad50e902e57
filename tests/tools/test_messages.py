"""tools/messages.py: the window's texts become GBK constants, and a text without a user or
a name without a text stops the build.

  test_messages.py [--compiler CXX]   (with a compiler, the written header is compiled and
                                       its bytes compared)
"""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "tools" / "messages.py"
COMPILER = os.environ.get("JICHUAN_TEST_CXX")
if len(sys.argv) > 2 and sys.argv[1] == "--compiler":
    COMPILER = sys.argv[2]
    del sys.argv[1:3]

MESSAGES = """\
# a comment
kHello 你好
kTwoLines 第一行
    second "line" \\ 2
kFilter 存档.bin|*.bin
"""
USER = """\
#include "ui/messages.h"
void Show() {
  Tell(messages::kHello);
  Tell(messages::kTwoLines);
  WriteText(messages::kFilter);
}
"""


def run_tool(folder, messages=MESSAGES, users=(USER,)):
    """(exit code, stderr, header text or None) for the tool over files made in `folder`."""
    folder = Path(folder)
    (folder / "messages.txt").write_text(messages, encoding="utf-8")
    user_paths = []
    for index, user in enumerate(users):
        path = folder / f"user{index}.cpp"
        path.write_text(user, encoding="utf-8")
        user_paths.append(str(path))
    header = folder / "out" / "ui" / "messages.h"
    result = subprocess.run([sys.executable, str(TOOL), str(folder / "messages.txt"), "--header", str(header),
                             "--users", *user_paths], capture_output=True, text=True)
    text = header.read_text(encoding="utf-8") if header.exists() else None
    return result.returncode, result.stderr, text


class MessagesTool(unittest.TestCase):
    def test_the_programs_own_texts_all_have_users(self):
        users = sorted(str(path) for path in (ROOT / "ui").iterdir() if path.suffix in (".cpp", ".h"))
        with tempfile.TemporaryDirectory() as folder:
            header = os.path.join(folder, "messages.h")
            result = subprocess.run([sys.executable, str(TOOL), str(ROOT / "resources" / "messages.txt"),
                                     "--header", header, "--users", *users], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("constexpr char kHelpText[]", Path(header).read_text(encoding="utf-8"))

    def test_refused_files_write_nothing_and_say_where(self):
        cases = [
            # (what, messages, users, what stderr must hold)
            ("a text no code uses", MESSAGES + "kUnused 没人用\n", (USER,),
             ["messages.txt:6: kUnused is used by no code"]),
            ("a name the code uses without a text", MESSAGES, (USER + "void More() { Tell(messages::kMissing); }\n",),
             ["user0.cpp:7: messages::kMissing has no text in", "messages.txt"]),
            ("a use only in a comment or a literal keeps no text alive", MESSAGES,
             (USER.replace("Tell(messages::kHello);", '// messages::kHello\n  Tell("messages::kHello");'),),
             ["kHello is used by no code"]),
            ("a name given twice", MESSAGES + "kHello 又一个\n", (USER,), ["messages.txt:6: kHello was already given at line 2"]),
            ("a text code page 936 cannot say", MESSAGES + "kEmoji 笑\U0001F600\n",
             (USER + "void E() { Tell(messages::kEmoji); }\n",), ["messages.txt:6: kEmoji holds", "code page 936"]),
            ("a continued line before any text", "    stray\n" + MESSAGES, (USER,), ["messages.txt:1: a continued line"]),
            ("a name with no text", MESSAGES + "kEmpty\n", (USER,), ["messages.txt:6: expected a name"]),
            ("spaces ending a text", MESSAGES.replace("你好", "你好 "), (USER,), ["messages.txt:2: spaces at the end"]),
        ]
        for what, messages, users, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                code, stderr, header = run_tool(folder, messages, users)
                self.assertEqual(code, 1, stderr)
                for fragment in expected:
                    self.assertIn(fragment, stderr)
                self.assertIsNone(header)

    def test_uses_are_found_in_every_user(self):
        # Each text is used by one of two files: together they use all.
        first = USER.replace("  WriteText(messages::kFilter);\n", "")
        second = "void Other() { WriteText(messages::kFilter); }\n"
        with tempfile.TemporaryDirectory() as folder:
            code, stderr, _ = run_tool(folder, users=(first, second))
            self.assertEqual(code, 0, stderr)
        with tempfile.TemporaryDirectory() as folder:
            code, stderr, _ = run_tool(folder, users=(first,))
            self.assertEqual(code, 1)
            self.assertIn("kFilter is used by no code", stderr)

    def test_an_unchanged_header_is_not_written_again(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(run_tool(folder)[0], 0)
            header = Path(folder) / "out" / "ui" / "messages.h"
            os.utime(header, (1000000000, 1000000000))
            self.assertEqual(run_tool(folder)[0], 0)
            self.assertEqual(header.stat().st_mtime, 1000000000)
            code, _, text = run_tool(folder, MESSAGES.replace("你好", "您好"))
            self.assertEqual(code, 0)
            self.assertNotEqual(header.stat().st_mtime, 1000000000)
            self.assertIn("您好", text)

    @unittest.skipUnless(COMPILER, "no C++ compiler given")
    def test_the_header_holds_the_gbk_bytes(self):
        expected = {
            "kHello": "你好".encode("gbk"),
            # Lines joined by CR LF; quotes and backslashes as they are.
            "kTwoLines": "第一行\r\nsecond \"line\" \\ 2".encode("gbk"),
            # A digit after a byte escape stays a character of its own.
            "kFilter": "存档.bin|*.bin".encode("gbk"),
        }
        with tempfile.TemporaryDirectory() as folder:
            code, stderr, _ = run_tool(folder)
            self.assertEqual(code, 0, stderr)
            program = Path(folder) / "dump.cpp"
            dumps = "".join(
                f'  Dump("{name}", messages::{name}, sizeof messages::{name} - 1);\n' for name in expected)
            program.write_text(
                '#include <cstddef>\n#include <cstdio>\n#include "ui/messages.h"\n'
                "void Dump(const char* name, const char* text, std::size_t size) {\n"
                '  std::printf("%s ", name);\n'
                '  for (std::size_t i = 0; i < size; ++i) std::printf("%02X", (unsigned char)text[i]);\n'
                '  std::printf("\\n");\n}\n'
                "int main() {\n" + dumps + "}\n", encoding="utf-8")
            binary = Path(folder) / "dump"
            subprocess.run([COMPILER, "-std=c++17", "-Wall", "-Werror", "-I", str(Path(folder) / "out"),
                            str(program), "-o", str(binary)], check=True)
            output = subprocess.run([str(binary)], capture_output=True, text=True, check=True).stdout
            dumped = dict(line.split(" ") for line in output.splitlines())
            self.assertEqual({name: bytes.fromhex(value) for name, value in dumped.items()}, expected)


if __name__ == "__main__":
    unittest.main()
