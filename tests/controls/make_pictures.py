#!/usr/bin/env python3
"""Draws the controls test's pictures: bitmaps of exact colours for the buttons, whose
pixels the tests read back, and JPEG backgrounds of large plain areas (through cjpeg)
whose colours survive compression. Run it from anywhere; it writes into pictures/."""
import os
import struct
import subprocess

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")


def bitmap(width, height, pixel):
    """A bottom-up 24-bit BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(bits), 0, 0, 54) + header + bits


def jpeg(width, height, pixel, name):
    ppm = b"P6 %d %d 255\n" % (width, height) + b"".join(
        bytes(pixel(x, y)) for y in range(height) for x in range(width))
    out = subprocess.run(["cjpeg", "-quality", "95", "-baseline"], input=ppm, capture_output=True, check=True).stdout
    write(name, out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as file:
        file.write(data)


def solid(colour):
    return lambda x, y: colour


def inside(x, y, left, top, width, height):
    return left <= x < left + width and top <= y < top + height


def main():
    os.makedirs(HERE, exist_ok=True)
    # Picture button states, one plain colour each.
    write("state-normal.bmp", bitmap(72, 40, solid((220, 30, 30))))
    write("state-hover.bmp", bitmap(72, 40, solid((30, 200, 30))))
    write("state-pressed.bmp", bitmap(72, 40, solid((30, 30, 220))))
    write("state-disabled.bmp", bitmap(72, 40, solid((128, 128, 128))))
    # A magenta square with an orange one in its middle: only the orange is the button.
    write("cut-out.bmp", bitmap(80, 80, lambda x, y: (255, 128, 0) if inside(x, y, 20, 20, 40, 40) else (255, 0, 255)))
    write("beneath.bmp", bitmap(80, 80, solid((0, 128, 128))))
    # Super button pictures: white around (the top-left key colour) and a white hole in
    # the middle of a coloured bar, which must show the face too.
    def bar(colour):
        return lambda x, y: (255, 255, 255) if not inside(x, y, 18, 10, 60, 26) or inside(x, y, 43, 18, 10, 10) \
            else colour
    write("super-out.bmp", bitmap(96, 46, bar((0, 100, 0))))
    write("super-in.bmp", bitmap(96, 46, bar((150, 0, 0))))
    # Backgrounds: four quadrants to be stretched; a tile with a marker in its corner.
    quadrants = [[(200, 40, 40), (40, 160, 40)], [(40, 40, 200), (220, 200, 40)]]
    jpeg(1024, 768, lambda x, y: quadrants[y // 384][x // 512], "quadrants.jpg")
    jpeg(96, 80, lambda x, y: (250, 120, 20) if x < 32 and y < 32 else (150, 220, 230), "tile.jpg")
    # The decoder's other colour spaces: grey, and CMYK as ImageMagick writes it (Adobe).
    ppm = b"P5 32 16 255\n" + bytes(200 for _ in range(32 * 16))
    write("grey.jpg", subprocess.run(["cjpeg", "-grayscale"], input=ppm, capture_output=True, check=True).stdout)
    write("cmyk.jpg", subprocess.run(["convert", "-size", "32x16", "xc:rgb(200,40,40)", "-colorspace", "CMYK",
                                      "-quality", "95", "jpg:-"], capture_output=True, check=True).stdout)


if __name__ == "__main__":
    main()
