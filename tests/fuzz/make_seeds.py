#!/usr/bin/env python3
"""Writes the fuzz targets' seeds from a window description stream.

  make_seeds.py STREAM DIRECTORY

DIRECTORY/description gets the stream, each window alone, the windows in reverse
order and the empty table; DIRECTORY/blocks gets each unit's property block behind
one byte that picks its type, in the order of the fuzz target's table.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import describe  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main(stream_path, directory):
    with open(stream_path, "rb") as file:
        stream = file.read()
    windows = describe.read_stream(stream)
    seeds = os.path.join(directory, "description")
    write(os.path.join(seeds, "whole.bin"), stream)
    write(os.path.join(seeds, "reversed.bin"), describe.write_stream(windows[::-1]))
    write(os.path.join(seeds, "no-windows.bin"), describe.write_stream([]))
    for position, window in enumerate(windows):
        write(os.path.join(seeds, f"window-{position}.bin"), describe.write_stream([window]))
    selectors = {block_type.type_id: index for index, block_type in enumerate(describe.BLOCK_TYPES)}
    for window in windows:
        for unit in window["units"]:
            if unit["type"] in selectors and "block" in unit:
                name = f"{window['id']:08x}-{unit['id']:08x}.bin"
                write(os.path.join(directory, "blocks", name), bytes([selectors[unit["type"]]]) + unit["block"])
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
