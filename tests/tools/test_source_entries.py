"""tools/source-entries.py: deb-src entries taken from a machine's own binary entries."""
import importlib.util
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
module_spec = importlib.util.spec_from_file_location("source_entries", ROOT / "tools" / "source-entries.py")
source_entries = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(source_entries)

KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"


class SourceEntriesTest(unittest.TestCase):
    CASES = [
        # (name, {file under /etc/apt: text}, expected output)
        ("deb822 entries of the release, a mirror of the machine's own",
         {"sources.list.d/debian.sources":
          "Types: deb\nURIs: http://mirror.example/debian\nSuites: bookworm bookworm-updates\n"
          "Components: main contrib\nSigned-By: %s\n\n"
          "Types: deb\nURIs: http://mirror.example/debian-security\nSuites: bookworm-security\n"
          "Components: main\nSigned-By: %s\n" % (KEY, KEY)},
         "Types: deb-src\nURIs: http://mirror.example/debian\nSuites: bookworm bookworm-updates\n"
         "Components: main contrib\nSigned-By: %s\n\n"
         "Types: deb-src\nURIs: http://mirror.example/debian-security\nSuites: bookworm-security\n"
         "Components: main\nSigned-By: %s" % (KEY, KEY)),
        ("one-line entries with options; comments and other releases left out",
         {"sources.list": "# deb http://old.example/debian buster main\n"
                          "deb [arch=amd64 signed-by=%s] http://m.example/debian bookworm main\n"
                          "deb-src http://m.example/debian bookworm main\n"
                          "deb http://m.example/debian bullseye main\n" % KEY},
         "Types: deb-src\nURIs: http://m.example/debian\nSuites: bookworm\nComponents: main\nSigned-By: %s" % KEY),
        ("disabled stanzas, other vendors' suites and our own list are not read",
         {"sources.list.d/off.sources": "Types: deb\nEnabled: no\nURIs: http://a.example/debian\n"
                                        "Suites: bookworm\nComponents: main\n",
          "sources.list.d/vendor.sources": "Types: deb\nURIs: https://vendor.example/apt\nSuites: nodistro\n"
                                           "Components: main\n",
          "sources.list.d/vendor.list": "deb https://cloud.example/apt cloud-sdk-bookworm main\n",
          "sources.list.d/jichuan-source.sources": "Types: deb\nURIs: http://fixed.example/debian\n"
                                                  "Suites: bookworm\nComponents: main\n"},
         ""),
    ]

    def test_entries(self):
        for name, files, expected in self.CASES:
            with tempfile.TemporaryDirectory() as folder:
                apt = Path(folder)
                (apt / "sources.list.d").mkdir()
                for path, text in files.items():
                    (apt / path).write_text(text)
                skip = apt / "sources.list.d" / "jichuan-source.sources"
                self.assertEqual(source_entries.source_entries(apt, "bookworm", skip), expected, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
