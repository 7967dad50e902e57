#!/usr/bin/env python3
"""Fails on an include that runs up or sideways between the layer folders.

Usage: check-layers.py [ROOT]   (ROOT defaults to the repository)
Prints every include that crosses folders, then each fault; exits 1 on a fault.
"""
import pathlib
import re
import sys

# Each layer and the layers below it that it may include.
LAYERS = {
    "base": set(),
    "commands": {"base"},
    "description": {"base", "commands"},
    "editor": {"base", "commands"},
    "decoders": {"base"},
    "app": {"base", "commands", "description", "editor", "decoders"},
    "controls": {"base", "commands", "description", "editor", "decoders", "app"},
    "ui": {"base", "commands", "description", "editor", "decoders", "app", "controls"},
    "cli": {"base", "commands", "description", "editor"},
}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def crossing_includes(root):
    """Yields (file, line number, including layer, included folder) for includes that
    name a folder of the repository other than the including file's own."""
    for layer in LAYERS:
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                folder = match.group(1).split("/", 1)[0]
                if folder != layer:
                    yield path.relative_to(root), number, layer, folder, match.group(1)


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for path, number, layer, folder, included in crossing_includes(root):
        allowed = folder in LAYERS[layer]
        print(f"{path}:{number}: {layer} -> {folder} ({included}){'' if allowed else '  FAULT'}")
        if not allowed:
            direction = "up or sideways" if folder in LAYERS else "outside the layers"
            faults.append(f"{path}:{number}: {layer}/ includes {included}, {direction}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
