#!/usr/bin/env python3
"""Checks the program's pictures: sizes, baseline JPEG with three components and no
metadata, the super button's key colour, and the single-entry PNG icon file.

Usage: python3 tools/check-artwork.py [folder]   (default: resources/pictures)
Exits 1 when anything does not match.
"""

import os
import shutil
import struct
import subprocess
import sys

JPEGS = {
    "main-background.jpg": (1024, 768),
    "item-background.jpg": (511, 469),
    "help-background.jpg": (1024, 768),
    "help-normal.jpg": (72, 40),
    "help-hover.jpg": (72, 40),
    "items-normal.jpg": (80, 80),
    "items-hover.jpg": (80, 80),
    "save-normal.jpg": (72, 40),
    "save-hover.jpg": (72, 40),
    "open-normal.jpg": (72, 40),
    "open-hover.jpg": (72, 40),
    "back-normal.jpg": (72, 40),
    "back-hover.jpg": (72, 40),
    "add-items-normal.jpg": (96, 64),
    "add-items-hover.jpg": (96, 64),
    "backups-normal.jpg": (72, 40),
    "backups-hover.jpg": (72, 40),
    "restore-normal.jpg": (72, 40),
    "restore-hover.jpg": (72, 40),
    "help-back-out.jpg": (96, 46),
    "help-back-in.jpg": (96, 46),
}
# Drawn through a mask keyed on their top-left pixel.
KEYED = ("help-back-out.jpg", "help-back-in.jpg")
# A pixel this close to the key without being it would show as a fringe.
NEAR_KEY = 24
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Mismatch(Exception):
    pass


def jpeg_frame(data):
    """(SOF marker, precision, width, height, components) of a JPEG file, checking its markers."""
    if data[:2] != b"\xff\xd8":
        raise Mismatch("no JPEG start-of-image marker")
    if not data.rstrip(b"\x00").endswith(b"\xff\xd9"):
        raise Mismatch("no JPEG end-of-image marker")
    at, frames = 2, []
    while True:
        if at + 4 > len(data) or data[at] != 0xFF:
            raise Mismatch(f"broken marker at byte {at}")
        while data[at + 1] == 0xFF:
            at += 1
        marker = data[at + 1]
        if marker == 0x01 or 0xD0 <= marker <= 0xD7:
            at += 2
            continue
        (length,) = struct.unpack(">H", data[at + 2 : at + 4])
        body = data[at + 4 : at + 2 + length]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            precision, height, width, components = struct.unpack(">BHHB", body[:6])
            frames.append((marker, precision, width, height, components))
        elif marker == 0xE0 and not body.startswith(b"JFIF\x00"):
            raise Mismatch("APP0 segment that is not JFIF")
        elif 0xE1 <= marker <= 0xEF or marker == 0xFE:
            raise Mismatch(f"metadata segment 0x{marker:02X} (not stripped)")
        if marker == 0xDA:
            break
        at += 2 + length
    if len(frames) != 1:
        raise Mismatch(f"{len(frames)} frame headers")
    return frames[0]


def decode_rgb(path):
    """(width, height, RGB bytes) through djpeg or ImageMagick, or None when neither exists."""
    if shutil.which("djpeg"):
        command = ["djpeg", "-pnm", path]
    elif shutil.which("convert"):
        command = ["convert", path, "-depth", "8", "ppm:-"]
    else:
        return None
    ppm = subprocess.run(command, check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at : at + 1].isspace():
            at += 1
        start = at
        while not ppm[at : at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Mismatch("decoder gave no 8-bit RGB picture")
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1 : at + 1 + width * height * 3]


def check_keyed(path):
    decoded = decode_rgb(path)
    if decoded is None:
        return "no JPEG decoder (djpeg or convert) to check the key colour"
    width, height, rgb = decoded
    pixels = [tuple(rgb[i : i + 3]) for i in range(0, len(rgb), 3)]
    key = pixels[0]
    frame = [pixels[x] for x in range(width)] + [pixels[(height - 1) * width + x] for x in range(width)]
    frame += [pixels[y * width] for y in range(height)] + [pixels[y * width + width - 1] for y in range(height)]
    if any(p != key for p in frame):
        raise Mismatch(f"the outer edge is not all the key colour {key}")
    near = sum(1 for p in pixels if p != key and max(abs(a - b) for a, b in zip(p, key)) <= NEAR_KEY)
    if near:
        raise Mismatch(f"{near} pixels are near the key colour {key} but not it (fringe)")
    opaque = sum(1 for p in pixels if p != key)
    if opaque < width * height // 4:
        raise Mismatch(f"only {opaque} pixels are not the key colour")
    return None


def png_header(data):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise Mismatch("no PNG signature and header")
    return struct.unpack(">IIBB", data[16:26])  # width, height, bit depth, colour type


def check_png(data):
    width, height, depth, colour_type = png_header(data)
    if (width, height) != (256, 256):
        raise Mismatch(f"PNG is {width} x {height}, not 256 x 256")
    if (depth, colour_type) != (8, 6):
        raise Mismatch(f"PNG has bit depth {depth} and colour type {colour_type}, not 8-bit RGBA (32 bits)")


def check_icon(data):
    if len(data) < 22:
        raise Mismatch("shorter than one directory entry")
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if (reserved, kind, count) != (0, 1, 1):
        raise Mismatch(f"header is reserved {reserved}, type {kind}, count {count}, not 0, 1, 1")
    width, height, colours, reserved, planes, bits, size, offset = struct.unpack("<BBBBHHII", data[6:22])
    if (width, height) != (0, 0):
        raise Mismatch(f"entry size bytes are {width}, {height}, not 0, 0 (256)")
    if colours != 0 or reserved != 0:
        raise Mismatch(f"entry colour count {colours} and reserved {reserved} are not 0")
    if planes not in (0, 1) or bits != 32:
        raise Mismatch(f"entry has {planes} planes and {bits} bits per pixel, not 1 and 32")
    if offset != 22 or offset + size != len(data):
        raise Mismatch(f"entry data at {offset}, {size} bytes, does not fill the file after the directory")
    check_png(data[offset : offset + size])
    return data[offset : offset + size]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "pictures")
    passed = failed = skipped = 0

    def report(name, problem):
        nonlocal passed, failed
        if problem:
            failed += 1
            print(f"FAIL {name}: {problem}")
        else:
            passed += 1
            print(f"ok   {name}")

    for name, size in JPEGS.items():
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as file:
                marker, precision, width, height, components = jpeg_frame(file.read())
            if marker != 0xC0:
                raise Mismatch(f"frame type SOF{marker - 0xC0}, not baseline (SOF0)")
            if precision != 8 or components != 3:
                raise Mismatch(f"{precision}-bit with {components} components, not 8-bit with 3")
            if (width, height) != size:
                raise Mismatch(f"{width} x {height}, not {size[0]} x {size[1]}")
            if name in KEYED:
                note = check_keyed(path)
                if note:
                    skipped += 1
                    print(f"skip {name} key colour: {note}")
            report(name, None)
        except (OSError, Mismatch, subprocess.CalledProcessError, struct.error) as problem:
            report(name, problem)

    try:
        with open(os.path.join(folder, "icon.ico"), "rb") as file:
            payload = check_icon(file.read())
        report("icon.ico", None)
    except (OSError, Mismatch, struct.error) as problem:
        report("icon.ico", problem)
        payload = None

    png_path = os.path.join(folder, "icon.png")
    if os.path.exists(png_path):
        try:
            with open(png_path, "rb") as file:
                data = file.read()
            check_png(data)
            if payload is not None and data != payload:
                raise Mismatch("differs from the image inside icon.ico")
            report("icon.png", None)
        except (OSError, Mismatch, struct.error) as problem:
            report("icon.png", problem)

    closing = f"artwork: {passed} passed, {failed} failed"
    print(closing + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
