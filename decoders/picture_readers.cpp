/*
 * Reads bitmap files, icon and cursor files and PCX files into 24-bit blue-green-red rows, and
 * recognises a picture's format from its first bytes. Each decoder bounds-checks its header and
 * tests the claimed size with PictureSizeAllowed against the file's length before it asks the
 * caller's BgrRowsProvider for rows. Bitmaps and icon entries share ReadDib, which turns a header
 * into a DibPicture whose palette and bits point into the file, and DrawDib, which converts that
 * picture row by row. The BgrImage overloads go through DecodeToImage, so a failed decode leaves
 * an empty image.
 */
#include "decoders/picture_readers.h"

#include <cstring>
#include <vector>

namespace {

// Little-endian 16-bit value from two readable bytes: 0x01, 0x00 gives 1.
std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Used to flag PNG icon entries and to check a file before PngSize reads its header.
bool StartsWithPng(ByteSpan bytes) {
  return bytes.size >= sizeof kPngSignature && std::memcmp(bytes.data, kPngSignature, sizeof kPngSignature) == 0;
}

// Compression values of a bitmap header.
constexpr std::uint32_t kUncompressed = 0;
// Bit fields give explicit channel masks; ReadDib accepts them only at 16 or 32 bits.
constexpr std::uint32_t kBitFields = 3;

// The core header stores 16-bit width and height and 3-byte palette entries; info headers are 40
// bytes or longer, with 4-byte entries.
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t maximum = 0;  // the mask shifted down; 0 for an absent channel

  // The shift is the mask's lowest set bit: mask 0x03E0 gives shift 5 and maximum 0x1F (31). The
  // loop ends because the mask is non-zero here.
  explicit Channel(std::uint32_t bits = 0) : mask(bits) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    maximum = mask >> shift;
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (maximum == 0) return 0;
    const std::uint64_t value = (pixel & mask) >> shift;
    // Rounds to the nearest 8-bit step: with maximum 31, value 31 gives (7905 + 15) / 31 = 255 and
    // value 16 gives 4095 / 31 = 132. The 64-bit product keeps a 32-bit channel times 255 from
    // overflowing.
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
  }
};

// A device-independent bitmap as its header describes it: from a bitmap file or an
// icon entry.
struct DibPicture {
  int width = 0;
  int rows = 0;
  // True only for a negative height in a non-icon header; otherwise rows are stored bottom-up.
  bool topDown = false;
  int bitCount = 0;
  ByteSpan palette;          // entries of paletteEntrySize bytes, blue green red first
  std::size_t paletteEntrySize = 4;
  std::uint32_t colours = 0;
  Channel red, green, blue, alpha;
  ByteSpan bits;             // rows * stride bytes
  std::size_t stride = 0;
};

// Marker for bitsOffset: the bits follow the header, masks and palette directly, as in an icon
// entry.
constexpr std::uint64_t kBitsAfterHeader = ~std::uint64_t{0};

// Reads the header at the start of `dib`; the colour bits start at `bitsOffset` from
// it, or right after the header, masks and palette. An icon's header counts colour
// and mask rows together.
bool ReadDib(ByteSpan dib, std::uint64_t bitsOffset, bool icon, std::size_t storedBytes, DibPicture& picture) {
  ByteReader reader(dib);
  const std::uint32_t headerSize = reader.ReadUint32();
  std::int64_t width = 0, height = 0;
  std::uint16_t planes = 0, bitCount = 0;
  std::uint32_t compression = kUncompressed, coloursUsed = 0;
  std::uint32_t masks[4] = {};
  if (headerSize == kCoreHeaderSize) {
    width = reader.ReadUint16();
    height = reader.ReadUint16();
    planes = reader.ReadUint16();
    bitCount = reader.ReadUint16();
    picture.paletteEntrySize = 3;
  } else if (headerSize >= kInfoHeaderSize && headerSize <= dib.size) {
    width = reader.ReadInt32();
    height = reader.ReadInt32();
    planes = reader.ReadUint16();
    bitCount = reader.ReadUint16();
    compression = reader.ReadUint32();
    // Skips the image size and the two resolutions.
    reader.Skip(12);
    coloursUsed = reader.ReadUint32();
    reader.Skip(4);
    // A 40-byte header has the masks right after it, longer ones inside.
    if (compression == kBitFields) {
      // A header of 56 bytes or more also holds the alpha mask. With a 40-byte header the three
      // masks are read past its end, so the position is already beyond headerSize and the skip
      // below does nothing.
      const std::size_t maskCount = headerSize >= 56 ? 4 : 3;
      for (std::size_t i = 0; i < maskCount; ++i) masks[i] = reader.ReadUint32();
    }
    if (reader.Position() < headerSize) reader.Skip(headerSize - reader.Position());
  } else {
    return false;
  }
  if (reader.Failed() || planes != 1) return false;

  const bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  // Run-length and other compressions are rejected.
  if (compression != kUncompressed && !(compression == kBitFields && (bitCount == 16 || bitCount == 32)))
    return false;
  if (height < 0 && !icon) {
    picture.topDown = true;
    height = -height;
  }
  // An icon's height counts colour and mask rows: a 32 x 32 icon stores 64, halved here to 32. An
  // odd or non-positive count is refused.
  if (icon) {
    if (height <= 0 || height % 2 != 0) return false;
    height /= 2;
  }
  // Tested after halving, against storedBytes, which is the whole file's length rather than the
  // entry's.
  if (!PictureSizeAllowed(width, height, storedBytes)) return false;

  if (paletted) {
    // Without a count the palette is full: 8 bits gives 256 entries. A palette cut short by the
    // data makes the reader fail on the next check.
    picture.colours = coloursUsed != 0 ? coloursUsed : 1u << bitCount;
    if (picture.colours > 256) return false;
    picture.palette = reader.ReadBytes(picture.colours * picture.paletteEntrySize);
  }
  if (reader.Failed()) return false;

  // Without bit fields, 16 bits means 5-5-5 and 32 bits means 8-8-8.
  if (compression == kBitFields) {
    picture.red = Channel(masks[0]);
    picture.green = Channel(masks[1]);
    picture.blue = Channel(masks[2]);
    picture.alpha = Channel(masks[3]);
  } else if (bitCount == 16) {
    picture.red = Channel(0x7C00);
    picture.green = Channel(0x03E0);
    picture.blue = Channel(0x001F);
  } else if (bitCount == 32) {
    picture.red = Channel(0x00FF0000);
    picture.green = Channel(0x0000FF00);
    picture.blue = Channel(0x000000FF);
    // Plain bitmaps leave the fourth byte unused; icons keep their alpha in it.
    if (icon) picture.alpha = Channel(0xFF000000);
  }

  picture.width = static_cast<int>(width);
  picture.rows = static_cast<int>(height);
  picture.bitCount = bitCount;
  // Rows are padded to 32 bits: width 5 at 4 bits takes 20 bits, so 4 bytes; at 24 bits it takes
  // 120 bits, so 16 bytes.
  picture.stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t start = bitsOffset != kBitsAfterHeader ? bitsOffset : reader.Position();
  const std::uint64_t bitsSize = static_cast<std::uint64_t>(picture.stride) * static_cast<std::uint64_t>(height);
  // The bits may not start inside the header or palette. The size is compared with the room left
  // after start, so no sum can overflow. An icon's mask rows after the colour bits are never read.
  if (start < reader.Position() || start > dib.size || bitsSize > dib.size - start) return false;
  picture.bits = {dib.data + start, static_cast<std::size_t>(bitsSize)};
  return true;
}

// Palette indexes past the palette are black.
void PaletteColour(const DibPicture& picture, std::uint32_t index, std::uint8_t* bgr) {
  // Index 5 in a two-colour palette, for example, draws black.
  if (index >= picture.colours) {
    bgr[0] = bgr[1] = bgr[2] = 0;
    return;
  }
  std::memcpy(bgr, picture.palette.data + index * picture.paletteEntrySize, 3);
}

bool DrawDib(const DibPicture& picture, BgrRowsProvider provide, void* context) {
  const BgrRows target = provide(context, picture.width, picture.rows);
  if (target.firstRow == nullptr) return false;
  // 32-bit icons of the old kind leave alpha 0 everywhere and rely on their mask.
  bool blend = false;
  // Alpha is applied only if some pixel has non-zero alpha; otherwise the colours are copied
  // unblended.
  if (picture.alpha.maximum != 0 && picture.bitCount == 32) {
    for (int y = 0; y < picture.rows && !blend; ++y) {
      const std::uint8_t* row = picture.bits.data + static_cast<std::size_t>(y) * picture.stride;
      for (int x = 0; x < picture.width && !blend; ++x)
        blend = picture.alpha.Of(static_cast<std::uint32_t>(row[x * 4]) | row[x * 4 + 1] << 8 |
                                 row[x * 4 + 2] << 16 | static_cast<std::uint32_t>(row[x * 4 + 3]) << 24) != 0;
    }
  }
  for (int y = 0; y < picture.rows; ++y) {
    const std::uint8_t* source = picture.bits.data + static_cast<std::size_t>(y) * picture.stride;
    // A bottom-up source's first stored row becomes the last target row.
    const int targetRow = picture.topDown ? y : picture.rows - 1 - y;
    std::uint8_t* out = target.firstRow + static_cast<std::ptrdiff_t>(targetRow) * target.stride;
    for (int x = 0; x < picture.width; ++x, out += 3) {
      switch (picture.bitCount) {
        case 1:
        case 4:
        case 8: {
          // Packed pixels take the high bits first: at 4 bits, x = 3 gives bit 12, byte 1, shift 8
          // - 4 - 4 = 0, so the low nibble.
          const int bitPosition = x * picture.bitCount;
          const unsigned byte = source[bitPosition / 8];
          const unsigned shift = 8 - picture.bitCount - bitPosition % 8;
          PaletteColour(picture, (byte >> shift) & ((1u << picture.bitCount) - 1), out);
          break;
        }
        case 24:
          std::memcpy(out, source + x * 3, 3);
          break;
        // 16- and 32-bit pixels go through the channels; a 16-bit pixel reads only two bytes.
        default: {
          const std::uint8_t* p = source + x * (picture.bitCount / 8);
          std::uint32_t pixel = p[0] | static_cast<std::uint32_t>(p[1]) << 8;
          if (picture.bitCount == 32) pixel |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
          out[0] = picture.blue.Of(pixel);
          out[1] = picture.green.Of(pixel);
          out[2] = picture.red.Of(pixel);
          if (blend) {
            const unsigned alpha = picture.alpha.Of(pixel);
            // Each colour is multiplied by its alpha, as over black: blue 200 at alpha 128 gives
            // 200 * 128 / 255 = 100.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(out[c] * alpha / 255);
          }
        }
      }
    }
  }
  return true;
}

template <typename Decoder>
bool DecodeToImage(ByteSpan file, BgrImage& image, Decoder decode) {
  // Cleared first and again on failure, so rows left half written by a failed decode are not
  // returned.
  image = BgrImage{};
  if (decode(file, ProvideBgrImageRows, &image)) return true;
  image = BgrImage{};
  return false;
}

}  // namespace

PictureFormat RecognisePicture(ByteSpan bytes) {
  // Six bytes are needed for the GIF signature; the tests run in order, so the JPEG and BM checks
  // take precedence.
  if (bytes.data == nullptr || bytes.size < 6) return PictureFormat::kNone;
  const std::uint8_t* b = bytes.data;
  if (b[0] == 0xFF && b[1] == 0xD8) return PictureFormat::kJpeg;
  if (b[0] == 'B' && b[1] == 'M') return PictureFormat::kBitmap;
  // Icon directory: reserved word 0, type 1 for icons or 2 for cursors, and at least one entry.
  if (Word(b) == 0 && (Word(b + 2) == 1 || Word(b + 2) == 2) && Word(b + 4) != 0) return PictureFormat::kIcon;
  if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) return PictureFormat::kGif;
  // PCX: manufacturer 0x0A, version, encoding 1, bits per pixel. Two-colour files carry
  // whichever version their writer had (0 to 5; current ones write 5).
  if (b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && (b[3] == 8 || b[3] == 1)) return PictureFormat::kPcx;
  return PictureFormat::kNone;
}

bool DecodeBitmapToBgr(ByteSpan file, BgrRowsProvider provide, void* context) {
  constexpr std::size_t kFileHeaderSize = 14;
  ByteReader reader(file);
  const std::uint16_t magic = reader.ReadUint16();
  reader.Skip(8);
  const std::uint32_t bitsOffset = reader.ReadUint32();
  // The file header is 14 bytes, so the reader not failing means the subtraction below cannot
  // wrap. The offset counts from the file's start and is rebased onto the DIB header.
  if (reader.Failed() || magic != ('B' | 'M' << 8) || bitsOffset < kFileHeaderSize) return false;
  const ByteSpan dib{file.data + kFileHeaderSize, file.size - kFileHeaderSize};
  DibPicture picture;
  return ReadDib(dib, bitsOffset - kFileHeaderSize, false, file.size, picture) && DrawDib(picture, provide, context);
}

bool DecodeBitmapToBgr(ByteSpan file, BgrImage& image) {
  return DecodeToImage(file, image, [](ByteSpan f, BgrRowsProvider p, void* c) { return DecodeBitmapToBgr(f, p, c); });
}

bool ChooseIconEntry(ByteSpan file, IconEntry& chosen) {
  constexpr std::size_t kDirectorySize = 6;
  constexpr std::size_t kEntrySize = 16;
  ByteReader reader(file);
  const std::uint16_t reserved = reader.ReadUint16();
  const std::uint16_t type = reader.ReadUint16();
  const std::uint16_t count = reader.ReadUint16();
  // Entries are then read at fixed offsets, 6 + i * 16, from the file's start.
  if (reader.Failed() || reserved != 0 || (type != 1 && type != 2) || count == 0 || !reader.CanHold(count, kEntrySize))
    return false;
  // Entries whose image lies outside the file are passed over.
  std::uint64_t bestRank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ByteReader entry(file.data + kDirectorySize + i * kEntrySize, kEntrySize);
    const unsigned width = entry.ReadUint8();
    const unsigned height = entry.ReadUint8();
    entry.Skip(2);
    const std::uint16_t planesOrHotspotX = entry.ReadUint16();
    const std::uint16_t bitCountOrHotspotY = entry.ReadUint16();
    const std::uint32_t size = entry.ReadUint32();
    const std::uint32_t offset = entry.ReadUint32();
    // Entries shorter than 16 bytes are skipped too; the size is compared with the room after the
    // offset to avoid overflow.
    if (offset > file.size || size > file.size - offset || size < 16) continue;
    // A stored 0 means 256; cursors keep their hot spot where icons keep their depth.
    const std::uint64_t area = static_cast<std::uint64_t>(width != 0 ? width : 256) * (height != 0 ? height : 256);
    // Area first, then depth for icons, plus 1 so any usable entry beats 0. For example, 32 x 32
    // at 32 bits gives 65569, and 48 x 48 at 8 bits gives 147465 and wins. On a tie the earlier
    // entry stays.
    const std::uint64_t rank = area * 64 + (type == 1 ? (bitCountOrHotspotY & 63) : 0) + 1;
    if (rank <= bestRank) continue;
    bestRank = rank;
    chosen.image = {file.data + offset, size};
    chosen.png = StartsWithPng(chosen.image);
    chosen.hotspotX = type == 2 ? planesOrHotspotX : 0;
    chosen.hotspotY = type == 2 ? bitCountOrHotspotY : 0;
  }
  // False when no entry lies inside the file.
  return bestRank != 0;
}

bool DecodeIconToBgr(ByteSpan file, BgrRowsProvider provide, void* context) {
  IconEntry entry;
  DibPicture picture;
  // A PNG entry makes this return false; only DIB entries are drawn here.
  return ChooseIconEntry(file, entry) && !entry.png && ReadDib(entry.image, kBitsAfterHeader, true, file.size, picture) &&
         DrawDib(picture, provide, context);
}

bool DecodeIconToBgr(ByteSpan file, BgrImage& image) {
  return DecodeToImage(file, image, [](ByteSpan f, BgrRowsProvider p, void* c) { return DecodeIconToBgr(f, p, c); });
}

bool DecodePcxToBgr(ByteSpan file, BgrRowsProvider provide, void* context) {
  constexpr std::size_t kHeaderSize = 128;
  constexpr std::size_t kPaletteSize = 769;  // 0x0C, then 256 red-green-blue entries
  // RecognisePicture has checked the first four header bytes; the size test covers the rest of the
  // header.
  if (RecognisePicture(file) != PictureFormat::kPcx || file.size < kHeaderSize) return false;
  ByteReader header(file);
  header.Skip(3);
  const int bitsPerPixel = header.ReadUint8();
  // The window's bounds are inclusive: left 0 and right 99 give a width of 100.
  const std::int64_t left = header.ReadUint16(), top = header.ReadUint16();
  const std::int64_t right = header.ReadUint16(), bottom = header.ReadUint16();
  // Skips the resolutions, the 16-colour palette and the reserved byte.
  header.Skip(4 + 48 + 1);
  const int planes = header.ReadUint8();
  const std::size_t bytesPerLine = header.ReadUint16();
  const std::int64_t width = right - left + 1, height = bottom - top + 1;
  if (!PictureSizeAllowed(width, height, file.size)) return false;
  // Accepted: 8-bit single plane (paletted or grey), 8-bit three planes (red, green, blue) and
  // 1-bit single plane.
  if (!(bitsPerPixel == 8 && (planes == 1 || planes == 3)) && !(bitsPerPixel == 1 && planes == 1)) return false;
  // A line holds at least its pixels; writers pad it to an even count, rarely more.
  const std::size_t needed = (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
  // Width 101 at 8 bits needs 101 bytes, which a writer pads to 102.
  if (bytesPerLine < needed || bytesPerLine > needed + 16) return false;
  // A decoded line holds each plane in turn, bytesPerLine bytes apiece.
  const std::size_t lineSize = bytesPerLine * static_cast<std::size_t>(planes);
  // A run of at most 63 bytes takes two stored bytes.
  if (lineSize * static_cast<std::uint64_t>(height) > 32 * (file.size - kHeaderSize)) return false;

  ByteSpan palette;
  ByteSpan data{file.data + kHeaderSize, file.size - kHeaderSize};
  // A 256-colour palette sits in the file's last 769 bytes after a 0x0C mark. It is cut off the
  // data so runs cannot read into it.
  if (bitsPerPixel == 8 && planes == 1 && data.size >= kPaletteSize && data.data[data.size - kPaletteSize] == 0x0C) {
    palette = {data.data + data.size - kPaletteSize + 1, kPaletteSize - 1};
    data.size -= kPaletteSize;
  }

  const BgrRows target = provide(context, static_cast<int>(width), static_cast<int>(height));
  if (target.firstRow == nullptr) return false;
  std::vector<std::uint8_t> line(lineSize);
  std::size_t position = 0;
  // Runs may carry over from one line into the next.
  std::size_t runLeft = 0;
  std::uint8_t runValue = 0;
  for (std::int64_t y = 0; y < height; ++y) {
    std::size_t filled = 0;
    while (filled < lineSize) {
      if (runLeft == 0) {
        // Data that runs out fails the decode, possibly after some rows were written.
        if (position >= data.size) return false;
        const std::uint8_t byte = data.data[position++];
        if (byte >= 0xC0) {
          if (position >= data.size) return false;
          // A byte of 0xC0 or above holds a count in its low six bits, and the next byte is the
          // value. A count of 0 adds nothing and reading goes on.
          runLeft = byte & 0x3F;
          runValue = data.data[position++];
        } else {
          runLeft = 1;
          runValue = byte;
        }
        continue;
      }
      line[filled++] = runValue;
      --runLeft;
    }
    std::uint8_t* out = target.firstRow + static_cast<std::ptrdiff_t>(y) * target.stride;
    for (std::int64_t x = 0; x < width; ++x, out += 3) {
      if (bitsPerPixel == 1) {
        // High bit first; a set bit is white.
        const std::uint8_t value = ((line[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0;
        out[0] = out[1] = out[2] = value;
      } else if (planes == 3) {
        // Planes are stored red, green, blue and written out as blue, green, red.
        out[0] = line[2 * bytesPerLine + x];
        out[1] = line[bytesPerLine + x];
        out[2] = line[x];
      } else if (palette.size != 0) {
        // Palette entries are red-green-blue, so they are reversed. Index 255 reaches byte 767 of
        // the 768.
        const std::uint8_t* rgb = palette.data + line[x] * 3;
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
      } else {
        // An 8-bit file with no trailing palette is read as grey.
        out[0] = out[1] = out[2] = line[x];
      }
    }
  }
  return true;
}

bool DecodePcxToBgr(ByteSpan file, BgrImage& image) {
  return DecodeToImage(file, image, [](ByteSpan f, BgrRowsProvider p, void* c) { return DecodePcxToBgr(f, p, c); });
}

bool PngSize(ByteSpan file, std::uint32_t& width, std::uint32_t& height) {
  // The signature, then the header chunk: length 13, "IHDR", width and height big-endian.
  if (!StartsWithPng(file) || file.size < 24 || std::memcmp(file.data + 12, "IHDR", 4) != 0) return false;
  auto bigEndian = [](const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  };
  width = bigEndian(file.data + 16);
  height = bigEndian(file.data + 20);
  return true;
}

// Only the header's size is checked, against kMaxIconImageSide; no pixel data is read.
bool PngIconImageAllowed(ByteSpan file) {
  std::uint32_t width = 0, height = 0;
  return PngSize(file, width, height) && width > 0 && height > 0 && width <= kMaxIconImageSide &&
         height <= kMaxIconImageSide;
}
