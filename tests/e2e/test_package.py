"""The release zip as a player gets it: made by tools/package.sh, its files and their sums,
the programs' version resources and manifests read from their PE files, and the unpacked
x64 editor and command-line tool run under Wine."""
import argparse
import hashlib
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import ROOT, Desktop, Program, remove_dir, scratch_dir  # noqa: E402
from pe_resources import MACHINES, RT_MANIFEST, RT_VERSION, PeFile, version_info  # noqa: E402

BUILD = None
VERSION = None
ZIP = None

PRODUCT = "霁川修改器"
PROGRAMS = [
    # (path in the zip, machine, file description)
    ("x64/jichuan.exe", "x64", "霁川修改器：存档编辑器"),
    ("x86/jichuan.exe", "x86", "霁川修改器：存档编辑器"),
    ("x64/jichuan-save.exe", "x64", "霁川修改器：命令行存档工具"),
    ("x86/jichuan-save.exe", "x86", "霁川修改器：命令行存档工具"),
]
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
README_PHRASES = ["使用方法", "How to use", "C:\\sav\\", "恢复", "To restore", "SHA256SUMS.txt", "certutil"]


def package(root, out):
    """The zip that tools/package.sh of the checkout at root writes into out."""
    made = subprocess.run([str(root / "tools" / "package.sh"), str(out)], capture_output=True, text=True)
    if made.returncode != 0:
        raise AssertionError("package.sh failed:\n%s\n%s" % (made.stdout[-3000:], made.stderr[-3000:]))
    return Path(made.stdout.strip().splitlines()[-1].split(": ", 1)[1])


def setUpModule():
    global ZIP
    ZIP = package(ROOT, Path(BUILD) / "release-test")


def sha256_of(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def manifest_facts(text):
    tree = ElementTree.fromstring(text)
    local = {element.tag.split("}")[-1]: element for element in tree.iter()}
    return {
        "level": local["requestedExecutionLevel"].get("level"),
        "supported": {element.get("Id") for element in tree.iter() if element.tag.endswith("}supportedOS")},
        "dpiAware": local["dpiAware"].text,
        "dpiAwareness": local["dpiAwareness"].text,
    }


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archive = zipfile.ZipFile(ZIP)
        cls.top = "jichuan-%s/" % VERSION

    @classmethod
    def tearDownClass(cls):
        cls.archive.close()

    def read(self, name):
        return self.archive.read(self.top + name)

    def test_zip_holds_the_programs_readme_and_their_sums(self):
        self.assertEqual(ZIP.name, "jichuan-%s.zip" % VERSION)
        files = sorted(name[len(self.top):] for name in self.archive.namelist() if not name.endswith("/"))
        self.assertEqual(files, sorted([path for path, _, _ in PROGRAMS] + ["README.txt", "SHA256SUMS.txt"]))
        sums = {}
        for line in self.read("SHA256SUMS.txt").decode("ascii").splitlines():
            digest, name = line.split("  ", 1)
            sums[name] = digest
        self.assertEqual(sorted(sums), sorted(f for f in files if f != "SHA256SUMS.txt"))
        for name, digest in sums.items():
            self.assertEqual(hashlib.sha256(self.read(name)).hexdigest(), digest, name)

    def test_readme_tells_use_backups_and_restoring_in_chinese_and_english(self):
        data = self.read("README.txt")
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no byte-order mark for Notepad")
        text = data.decode("utf-8-sig")
        self.assertIn("霁川修改器 %s" % VERSION, text)
        self.assertNotIn("\n", text.replace("\r\n", ""), "a line end without CR")
        for phrase in README_PHRASES:
            self.assertIn(phrase, text)

    def test_programs_carry_their_version_resource_and_manifest(self):
        major, minor, patch = (int(part) for part in VERSION.split("."))
        for path, machine, description in PROGRAMS:
            pe = PeFile(self.read(path))
            self.assertEqual(MACHINES.get(pe.machine), machine, path)
            versions = pe.resources(RT_VERSION)
            self.assertEqual([resource_id for resource_id, _ in versions], [1], path)
            info = version_info(next(iter(versions.values())))
            self.assertEqual(info["fixed"], (major, minor, patch, 0), path)
            strings = info["tables"].get("080404b0", {})
            self.assertEqual(list(info["tables"]), ["080404b0"], path)
            self.assertEqual(
                {key: strings.get(key) for key in ["ProductName", "FileDescription", "FileVersion", "ProductVersion",
                                                   "OriginalFilename"]},
                {"ProductName": PRODUCT, "FileDescription": description, "FileVersion": VERSION,
                 "ProductVersion": VERSION, "OriginalFilename": path.split("/")[1]}, path)
            self.assertRegex(strings.get("LegalCopyright", ""), r"^Copyright © 20\d\d \S", path)

            manifests = pe.resources(RT_MANIFEST)
            self.assertEqual([resource_id for resource_id, _ in manifests], [1], path)
            facts = manifest_facts(next(iter(manifests.values())))
            self.assertEqual(facts, {"level": "asInvoker", "supported": SUPPORTED_OS, "dpiAware": "true",
                                     "dpiAwareness": "PerMonitorV2, system"}, path)


class ReproducibleZipTest(unittest.TestCase):
    """Anyone can rebuild a download from its commit and check it by its SHA-256."""

    def test_another_clone_at_another_path_later_makes_the_same_zip(self):
        changed = subprocess.run(["git", "-C", str(ROOT), "status", "--porcelain", "--untracked-files=no"],
                                 capture_output=True, text=True, check=True).stdout
        if changed:
            self.skipTest("the checkout has changes that are not committed: its zip is no commit's")
        scratch = scratch_dir("reproducible")
        try:
            clone = scratch / "another" / "checkout"
            subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(ROOT), str(clone)], check=True)
            subprocess.run(["git", "-C", str(clone), "checkout", "--quiet", "--detach",
                            subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"], capture_output=True,
                                           text=True, check=True).stdout.strip()], check=True)
            # Set-up's pieces that the zip is not made of: the Wine prefix, and the JPEG
            # library's unpacked source (set-up builds the library afresh at the clone's path).
            (clone / "build" / "third-party").mkdir(parents=True)
            (clone / "build" / "wineprefix").symlink_to(ROOT / "build" / "wineprefix")
            for source in (ROOT / "build" / "third-party").glob("libjpeg-turbo-*"):
                if source.is_dir():
                    shutil.copytree(source, clone / "build" / "third-party" / source.name, symlinks=True)
            again = package(clone, scratch / "release")
            self.assertEqual(again.name, ZIP.name)
            self.assertEqual(sha256_of(again), sha256_of(ZIP))
        finally:
            remove_dir(scratch)


class UnpackedProgramsTest(unittest.TestCase):
    """The x64 programs from the zip, unpacked in a folder of their own, under Wine."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = scratch_dir("package")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(cls.scratch)
        cls.programs = cls.scratch / ("jichuan-%s" % VERSION) / "x64"
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        remove_dir(cls.scratch)

    def test_the_editor_shows_its_main_window_and_ends_on_escape(self):
        editor = Program(self.desktop, self.programs / "jichuan.exe", cwd=self.programs)
        probe = Path(BUILD) / "tests" / "support" / "window_probe.exe"
        window = self.desktop.wait_for_window(probe, PRODUCT, process_alive=editor.alive)
        self.assertEqual(window["rect"], [222, 146, 579, 475])
        self.desktop.key("Escape")
        self.assertEqual(editor.wait_exit(), 0)

    def test_the_command_line_tool_shows_the_sample(self):
        sample = "Z:" + str(ROOT / "samples" / "sample.bin").replace("/", "\\")
        out = subprocess.run(["wine", str(self.programs / "jichuan-save.exe"), "show", sample, "--json"],
                             env=self.desktop.env, capture_output=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr.decode("utf-8", "replace"))
        self.assertIn('"name": "money", "text": "12345"', out.stdout.decode("utf-8"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    arguments, rest = parser.parse_known_args()
    BUILD = arguments.build_dir
    VERSION = arguments.version
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
