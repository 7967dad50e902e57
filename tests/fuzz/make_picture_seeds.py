#!/usr/bin/env python3
"""Writes the picture fuzzer's seeds: the small pictures of each format that the
controls tests draw, and the tests' own small JPEGs.

  make_picture_seeds.py PICTURES DIRECTORY
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "controls"))
import make_pictures  # noqa: E402


def main(pictures, directory):
    os.makedirs(directory, exist_ok=True)
    for name, data in make_pictures.format_pictures().items():
        with open(os.path.join(directory, name), "wb") as file:
            file.write(data)
    for name in ("tile.jpg", "grey.jpg", "cmyk.jpg"):
        shutil.copy(os.path.join(pictures, name), os.path.join(directory, name))
    # A progressive JPEG of ten scans with restart markers: the scans the decoder walks
    # and bounds before the library reads them.
    width, height = 48, 32
    ppm = b"P6 %d %d 255\n" % (width, height) + b"".join(
        bytes((x * 5, y * 7, (x + y) * 3)) for y in range(height) for x in range(width))
    progressive = subprocess.run(["cjpeg", "-progressive", "-restart", "1", "-quality", "80"], input=ppm,
                                 capture_output=True, check=True).stdout
    with open(os.path.join(directory, "progressive.jpg"), "wb") as file:
        file.write(progressive)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
