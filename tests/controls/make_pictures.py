#!/usr/bin/env python3
"""Draws the controls test's pictures: bitmaps of exact colours for the buttons, whose
pixels the tests read back, JPEG backgrounds of large plain areas (through cjpeg)
whose colours survive compression, and small pictures in each other format the picture
decoder reads (bitmaps of each depth, icon and cursor files, GIF, PCX). Run it from
anywhere; it writes into pictures/. The fuzz seeds use its writers too."""
import os
import struct
import subprocess
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")


def dib_bits(width, height, pixel, bits, palette=None, top_down=False, alpha=None):
    """Rows of a device-independent bitmap, bottom-up unless top_down. Paletted depths
    store the index of each pixel's colour in `palette`; 16 bits are 5-5-5; 32 bits
    carry alpha(x, y) in their fourth byte when given."""
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in (range(height) if top_down else reversed(range(height))):
        value, count, row = 0, 0, bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            if bits in (1, 4, 8):
                value = value << bits | palette.index((r, g, b))
                count += bits
                if count == 8:
                    row.append(value)
                    value, count = 0, 0
            elif bits == 16:
                row += struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
            elif bits == 24:
                row += bytes((b, g, r))
            else:
                row += bytes((b, g, r, alpha(x, y) if alpha else 0))
        if count:
            row.append(value << (8 - count))
        rows.append(bytes(row) + b"\0" * (stride - len(row)))
    return b"".join(rows)


def bitmap(width, height, pixel, bits=24, palette=None, top_down=False, core=False):
    """A BMP file; pixel(x, y) gives (r, g, b) with y counted from the top. `core` writes
    the 12-byte header with 3-byte palette entries."""
    data = dib_bits(width, height, pixel, bits, palette, top_down)
    colours = b""
    if palette:
        colours = b"".join(bytes((b, g, r)) if core else bytes((b, g, r, 0)) for r, g, b in palette)
    if palette and core:
        colours += b"\0" * (3 * ((1 << bits) - len(palette)))  # a core header has no colour count
    if core:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(data),
                             2835, 2835, len(palette) if palette else 0, 0)
    offset = 14 + len(header) + len(colours)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + colours + data


def bitfield_bitmap(width, height, pixel):
    """A 16-bit 5-6-5 bitmap with its masks after a 40-byte header."""
    rows = []
    stride = (width * 2 + 3) & ~3
    for y in reversed(range(height)):
        row = b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                       for r, g, b in (pixel(x, y) for x in range(width)))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 3, len(data), 0, 0, 0, 0)
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    offset = 14 + 40 + 12
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + masks + data


def icon_file(entries, cursor=False):
    """An icon (or cursor) file; each entry is (width, height, image bytes, bits), the
    image a bitmap header with colour and mask rows, or a PNG file."""
    directory = struct.pack("<HHH", 0, 2 if cursor else 1, len(entries))
    images = b""
    offset = 6 + 16 * len(entries)
    for width, height, image, bits in entries:
        hotspot = (width // 2, height // 2) if cursor else (1, bits)
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, hotspot[0], hotspot[1], len(image),
                                 offset + len(images))
        images += image
    return directory + images


def icon_image(width, height, pixel, bits=32, palette=None, alpha=None):
    """One bitmap entry of an icon: header of double height, colour rows, mask rows."""
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) if palette else b""
    data = dib_bits(width, height, pixel, bits, palette, alpha=alpha)
    mask = b"\0" * ((width + 31) // 32 * 4 * height)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, len(data) + len(mask), 0, 0,
                         len(palette) if palette else 0, 0)
    return header + colours + data + mask


def png(width, height, pixel):
    """A PNG file of 8-bit RGB rows, as icon files store their large entries."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def pcx(width, height, pixel, kind, palette=None):
    """A run-length PCX: kind "8" (one plane of palette indexes), "24" (three planes) or
    "1" (black and white, version 3)."""
    bits, planes, version = {"8": (8, 1, 5), "24": (8, 3, 5), "1": (1, 1, 3)}[kind]
    line_bytes = (width * bits + 7) // 8
    line_bytes += line_bytes % 2
    header = struct.pack("<BBBBHHHHHH", 0x0A, version, 1, bits, 0, 0, width - 1, height - 1, 72, 72)
    header += b"\0" * 48 + b"\0" + bytes((planes,)) + struct.pack("<HH", line_bytes, 1)
    header += b"\0" * (128 - len(header))
    encoded = bytearray()
    for y in range(height):
        colours = [pixel(x, y) for x in range(width)]
        if kind == "8":
            lines = [bytes(palette.index(c) for c in colours)]
        elif kind == "24":
            lines = [bytes(c[channel] for c in colours) for channel in range(3)]
        else:
            line = bytearray(line_bytes)
            for x, c in enumerate(colours):
                if c != (0, 0, 0):
                    line[x // 8] |= 0x80 >> (x % 8)
            lines = [bytes(line)]
        for line in lines:
            line = line + b"\0" * (line_bytes - len(line))
            x = 0
            while x < len(line):
                run = 1
                while x + run < len(line) and run < 63 and line[x + run] == line[x]:
                    run += 1
                if run > 1 or line[x] >= 0xC0:
                    encoded += bytes((0xC0 | run, line[x]))
                else:
                    encoded.append(line[x])
                x += run
    trailer = b""
    if kind == "8":
        trailer = b"\x0c" + b"".join(bytes(c) for c in palette) + b"\0" * (3 * (256 - len(palette)))
    return header + bytes(encoded) + trailer


def gif(width, height, pixel, palette):
    """A GIF89a of one frame. The codes stay 8 bits wide: a clear code comes before the
    table would grow, so every code is a palette index."""
    header = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    colours = b"".join(bytes(c) for c in palette) + b"\0" * (3 * (256 - len(palette)))
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    clear, end = 256, 257
    codes = []
    for index, value in enumerate(palette.index(pixel(x, y)) for y in range(height) for x in range(width)):
        if index % 254 == 0:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    stream, accumulator, count = bytearray(), 0, 0
    for code in codes:
        accumulator |= code << count
        count += 9
        while count >= 8:
            stream.append(accumulator & 0xFF)
            accumulator >>= 8
            count -= 8
    if count:
        stream.append(accumulator)
    blocks = b"".join(bytes((len(stream[i:i + 255]),)) + bytes(stream[i:i + 255]) for i in range(0, len(stream), 255))
    return header + colours + image + b"\x08" + blocks + b"\0" + b"\x3b"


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


def quarters(colours):
    """Four quadrants of the given colours: top left, top right, bottom left, bottom right."""
    return lambda x, y, w, h: colours[(2 if y >= h // 2 else 0) + (1 if x >= w // 2 else 0)]


FOUR = [(200, 40, 40), (40, 160, 40), (40, 40, 200), (220, 200, 40)]


def format_pictures():
    """The small pictures of each format: name to bytes. Each is 21 x 10, an odd width
    so that rows are padded, of four quadrants in FOUR (black and white halves for
    one bit a pixel)."""
    width, height = 21, 10
    four = quarters(FOUR)

    def pixel(x, y):
        return four(x, y, width, height)
    black_white = [(0, 0, 0), (255, 255, 255)]

    def mono(x, y):
        return black_white[1] if x >= width // 2 else black_white[0]
    return {
        "bits1.bmp": bitmap(width, height, mono, 1, black_white),
        "bits4.bmp": bitmap(width, height, pixel, 4, FOUR),
        "bits8.bmp": bitmap(width, height, pixel, 8, FOUR),
        "bits16.bmp": bitmap(width, height, pixel, 16),
        "bits24-top-down.bmp": bitmap(width, height, pixel, 24, top_down=True),
        "bits32.bmp": bitmap(width, height, pixel, 32),
        "core8.bmp": bitmap(width, height, pixel, 8, FOUR, core=True),
        "fields565.bmp": bitfield_bitmap(width, height, pixel),
        "icon32.ico": icon_file([(8, 8, icon_image(8, 8, lambda x, y: (1, 2, 3), 32), 32),
                                 (width, height, icon_image(width, height, pixel, 32, alpha=lambda x, y: 255), 32)]),
        "icon8.ico": icon_file([(width, height, icon_image(width, height, pixel, 8, FOUR), 8)]),
        "half-alpha.ico": icon_file([(width, height, icon_image(width, height, pixel, 32,
                                                                alpha=lambda x, y: 128 if x < width // 2 else 255),
                                      32)]),
        "cursor.cur": icon_file([(width, height, icon_image(width, height, pixel, 32), 32)], cursor=True),
        "paletted.pcx": pcx(width, height, pixel, "8", FOUR),
        "planes.pcx": pcx(width, height, pixel, "24"),
        "mono.pcx": pcx(width, height, mono, "1"),
        "frame.gif": gif(width, height, pixel, FOUR),
        "png-entry.ico": icon_file([(width, height, png(width, height, pixel), 32)]),
    }


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in format_pictures().items():
        write(name, data)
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
