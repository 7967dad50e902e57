// The portable picture readers: each format's small fixture (make_pictures.py) decodes
// to rows of its colours, and hostile headers are refused before any row is asked for.
#include "decoders/picture_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole fixture from the folder named by JICHUAN_TEST_PICTURES; a missing or unreadable
// file gives an empty vector rather than an error, which is why the first test asserts the bytes
// are not empty before decoding.
Bytes ReadPicture(const std::string& name) {
  std::ifstream file(std::string(JICHUAN_TEST_PICTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
// A view over the vector's bytes, not a copy, so it stays valid only while that vector lives and
// is not resized.
ByteSpan SpanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// Writes little-endian, low byte first: 0x1234 at 18 puts 0x34 at 18 and 0x12 at 19; there is no
// bounds check, so at + 1 must already lie inside the vector.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// The four bytes go low first, so 0xFFFFFFF0 becomes F0 FF FF FF; at + 3 must lie inside the
// vector.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using Reader = bool (*)(ByteSpan, BgrImage&);

// Channels are ints rather than bytes so EXPECT_NEAR can take differences below zero without
// wrapping.
struct Colour {
  int red, green, blue;
};

// Rows lie stride bytes apart and each pixel takes three bytes stored blue, green, red, which is
// why the channels are read back in reverse.
Colour PixelAt(const BgrImage& image, int x, int y) {
  const std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * image.stride + x * 3;
  return {pixel[2], pixel[1], pixel[0]};
}

// The fixtures' quadrants, as make_pictures.py draws them.
constexpr Colour kTopLeft = {200, 40, 40}, kTopRight = {40, 160, 40}, kBottomLeft = {40, 40, 200},
                 kBottomRight = {220, 200, 40};
constexpr Colour kBlack = {0, 0, 0}, kWhite = {255, 255, 255};

// One row per fixture: the reader to call, the allowed error per channel, and the colour expected
// in each of the four quadrants.
struct FormatCase {
  const char* file;
  Reader read;
  int tolerance;  // 16-bit pixels keep 5 or 6 bits a channel
  Colour topLeft, topRight, bottomLeft, bottomRight;
};

// These wrappers fix the two-argument forms of the decoders as plain Reader pointers; the same
// names are also called with a row callback in the hostile-header test.
bool ReadBitmap(ByteSpan bytes, BgrImage& image) { return DecodeBitmapToBgr(bytes, image); }
bool ReadIcon(ByteSpan bytes, BgrImage& image) { return DecodeIconToBgr(bytes, image); }
bool ReadPcx(ByteSpan bytes, BgrImage& image) { return DecodePcxToBgr(bytes, image); }

// Half of 200, 40, 40 and 40, 40, 200: the left half of half-alpha.ico has alpha 128.
constexpr Colour kHalfTopLeft = {100, 20, 20}, kHalfBottomLeft = {20, 20, 100};

// With 5 bits a channel the steps are 256 / 32 = 8, hence tolerance 8 for the 16-bit bitmaps;
// half-alpha.ico allows 1 for rounding of the halved values.
const FormatCase kFormats[] = {
    {"bits1.bmp", ReadBitmap, 0, kBlack, kWhite, kBlack, kWhite},
    {"bits4.bmp", ReadBitmap, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"bits8.bmp", ReadBitmap, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"core8.bmp", ReadBitmap, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"bits16.bmp", ReadBitmap, 8, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"fields565.bmp", ReadBitmap, 8, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"bits24-top-down.bmp", ReadBitmap, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"bits32.bmp", ReadBitmap, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    // The larger of its two entries, the 8 x 8 one being of another colour.
    {"icon32.ico", ReadIcon, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"icon8.ico", ReadIcon, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"half-alpha.ico", ReadIcon, 1, kHalfTopLeft, kTopRight, kHalfBottomLeft, kBottomRight},
    {"cursor.cur", ReadIcon, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"paletted.pcx", ReadPcx, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"planes.pcx", ReadPcx, 0, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"mono.pcx", ReadPcx, 0, kBlack, kWhite, kBlack, kWhite},
};

// Each channel is checked on its own, so a failure names the channel as well as the fixture and
// spot passed in where.
void ExpectColour(Colour actual, Colour expected, int tolerance, const std::string& where) {
  EXPECT_NEAR(actual.red, expected.red, tolerance) << where;
  EXPECT_NEAR(actual.green, expected.green, tolerance) << where;
  EXPECT_NEAR(actual.blue, expected.blue, tolerance) << where;
}

TEST(PictureReaders, EachFormatDecodesToItsColours) {
  for (const FormatCase& format : kFormats) {
    const Bytes bytes = ReadPicture(format.file);
    ASSERT_FALSE(bytes.empty()) << format.file;
    BgrImage image;
    ASSERT_TRUE(format.read(SpanOf(bytes), image)) << format.file;
    // Every fixture is 21 x 10, so the same pixel positions below serve all formats.
    EXPECT_EQ(image.width, 21) << format.file;
    EXPECT_EQ(image.height, 10) << format.file;
    // The decoded rows use the bitmap row stride for width 21 whatever the source format.
    EXPECT_EQ(image.stride, DibStride(21)) << format.file;
    // The pixels next to each quadrant's inner corner and at the outer ones.
    const std::string name = format.file;
    // The quadrants meet between columns 9 and 10 and rows 4 and 5 (the left half has 10 columns,
    // the right 11), so both sides of each boundary are probed as well as the outer corners.
    ExpectColour(PixelAt(image, 0, 0), format.topLeft, format.tolerance, name + " top left");
    ExpectColour(PixelAt(image, 9, 4), format.topLeft, format.tolerance, name + " top left inside");
    ExpectColour(PixelAt(image, 10, 4), format.topRight, format.tolerance, name + " top right inside");
    ExpectColour(PixelAt(image, 20, 0), format.topRight, format.tolerance, name + " top right");
    ExpectColour(PixelAt(image, 9, 5), format.bottomLeft, format.tolerance, name + " bottom left inside");
    ExpectColour(PixelAt(image, 0, 9), format.bottomLeft, format.tolerance, name + " bottom left");
    ExpectColour(PixelAt(image, 20, 9), format.bottomRight, format.tolerance, name + " bottom right");
  }
}

// Recognition goes by content: each file is read and its bytes alone must give the format, with
// the cursor file counted as an icon.
TEST(PictureReaders, TellsFormatsByTheirFirstBytes) {
  const struct {
    const char* file;
    PictureFormat format;
  } cases[] = {
      {"tile.jpg", PictureFormat::kJpeg},    {"bits8.bmp", PictureFormat::kBitmap},
      {"icon8.ico", PictureFormat::kIcon},   {"cursor.cur", PictureFormat::kIcon},
      {"frame.gif", PictureFormat::kGif},    {"paletted.pcx", PictureFormat::kPcx},
      {"mono.pcx", PictureFormat::kPcx},     {"planes.pcx", PictureFormat::kPcx},
  };
  // The temporary vector from ReadPicture lives until the end of the full expression, so the span
  // passed to RecognisePicture stays valid.
  for (const auto& test : cases) EXPECT_EQ(RecognisePicture(SpanOf(ReadPicture(test.file))), test.format) << test.file;
}

TEST(PictureReaders, CursorEntryKeepsItsHotSpot) {
  const Bytes bytes = ReadPicture("cursor.cur");
  IconEntry entry;
  // ChooseIconEntry only picks the entry; the hotspot values come from that entry and are checked
  // without decoding any pixels.
  ASSERT_TRUE(ChooseIconEntry(SpanOf(bytes), entry));
  EXPECT_FALSE(entry.png);
  EXPECT_EQ(entry.hotspotX, 10);
  EXPECT_EQ(entry.hotspotY, 5);
}

// A PNG entry is the system's to read; the portable reader finds it and leaves it.
TEST(PictureReaders, PngIconEntryIsFoundButNotDrawn) {
  // Only the PNG signature and the start of its IHDR chunk; PngSize must read 256 for both width
  // and height from these bytes, and nothing after them is present.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
               0,    0,   1,   0,   0,    0,    1,    0,    8, 6, 0, 0,  0};
  // A 6-byte icon directory and one 16-byte entry, all zero except the fields set below.
  Bytes file(6 + 16);
  // Directory field at 2 set to 1 and the entry count at 4 set to 1.
  Put16(file, 2, 1);
  Put16(file, 4, 1);
  // The entry's image size at 6 + 8 is the PNG's length.
  Put32(file, 6 + 8, static_cast<std::uint32_t>(png.size()));
  // The image offset at 6 + 12 is 22, the current file size, so the PNG appended next starts
  // exactly where the entry says.
  Put32(file, 6 + 12, static_cast<std::uint32_t>(file.size()));
  file.insert(file.end(), png.begin(), png.end());
  IconEntry entry;
  ASSERT_TRUE(ChooseIconEntry(SpanOf(file), entry));
  EXPECT_TRUE(entry.png);
  std::uint32_t width = 0, height = 0;
  // PngSize reads from the image the entry points at, not from the icon file.
  ASSERT_TRUE(PngSize(entry.image, width, height));
  EXPECT_EQ(width, 256u);
  EXPECT_EQ(height, 256u);
  BgrImage image;
  // The same file the entry lookup accepted is refused by the pixel decoder, since the entry is
  // PNG.
  EXPECT_FALSE(DecodeIconToBgr(SpanOf(file), image));
}

// One hostile case: a label for failures, the fixture it starts from and the change applied to its
// bytes.
struct Hostile {
  const char* name;
  const char* file;
  void (*apply)(Bytes& bytes);
};

// Bitmap header fields sit at 14 + 4 (width), + 8 (height), + 14 (bits), + 32 (colours);
// an icon's first image header right after its one-entry directory, at 22; PCX window
// at 4 to 11, planes at 65, line bytes at 66.
const Hostile kHostile[] = {
    {"bitmap 16384 x 16384 on a few bytes", "bits8.bmp", [](Bytes& b) { Put32(b, 18, 16384); Put32(b, 22, 16384); }},
    {"bitmap wider than any picture", "bits8.bmp", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }},
    {"bitmap of negative width", "bits8.bmp", [](Bytes& b) { Put32(b, 18, 0xFFFFFFF0); }},
    {"bitmap height of the most negative", "bits8.bmp", [](Bytes& b) { Put32(b, 22, 0x80000000); }},
    {"bitmap palette of 300 colours", "bits8.bmp", [](Bytes& b) { Put32(b, 46, 300); }},
    {"bitmap palette past the end", "bits8.bmp", [](Bytes& b) { Put32(b, 46, 256); b.resize(14 + 40 + 100); }},
    {"bitmap bits offset wrapping", "bits24-top-down.bmp", [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0); }},
    {"bitmap bits offset before the file header ends", "bits24-top-down.bmp", [](Bytes& b) { Put32(b, 10, 4); }},
    {"bitmap bits offset inside the header", "bits24-top-down.bmp", [](Bytes& b) { Put32(b, 10, 20); }},
    {"bitmap header larger than the file", "bits24-top-down.bmp", [](Bytes& b) { Put32(b, 14, 0x7FFFFFF0); }},
    {"bitmap header of 20 bytes", "bits24-top-down.bmp", [](Bytes& b) { Put32(b, 14, 20); }},
    {"bitmap run-length compressed", "bits8.bmp", [](Bytes& b) { Put32(b, 30, 1); }},
    {"bitmap 7 bits a pixel", "bits24-top-down.bmp", [](Bytes& b) { Put16(b, 28, 7); }},
    {"bitmap two planes", "bits24-top-down.bmp", [](Bytes& b) { Put16(b, 26, 2); }},
    {"bitmap pixels cut", "bits24-top-down.bmp", [](Bytes& b) { b.resize(b.size() - 1); }},
    {"bitmap cut in its header", "bits24-top-down.bmp", [](Bytes& b) { b.resize(30); }},
    {"core bitmap of 65535 x 65535", "core8.bmp", [](Bytes& b) { Put16(b, 18, 0xFFFF); Put16(b, 20, 0xFFFF); }},
    {"icon of 65535 entries", "icon8.ico", [](Bytes& b) { Put16(b, 4, 0xFFFF); }},
    {"icon image past the end", "icon8.ico", [](Bytes& b) { Put32(b, 6 + 12, static_cast<std::uint32_t>(b.size())); }},
    {"icon offset and size wrapping", "icon8.ico", [](Bytes& b) { Put32(b, 6 + 8, 0xFFFFFFF0); Put32(b, 6 + 12, 0x20); }},
    {"icon header of odd height", "icon8.ico", [](Bytes& b) { Put32(b, 22 + 8, 21); }},
    {"icon header of 16384 x 32768", "icon8.ico", [](Bytes& b) { Put32(b, 22 + 4, 16384); Put32(b, 22 + 8, 32768); }},
    {"icon of a third kind", "icon8.ico", [](Bytes& b) { Put16(b, 2, 3); }},
    {"PCX window upside down", "paletted.pcx", [](Bytes& b) { Put16(b, 4, 30); }},
    {"PCX 16384 x 16384 on a few bytes", "paletted.pcx", [](Bytes& b) { Put16(b, 8, 16383); Put16(b, 10, 16383); Put16(b, 66, 16384); }},
    {"PCX line shorter than its pixels", "paletted.pcx", [](Bytes& b) { Put16(b, 66, 20); }},
    {"PCX line of 65535 bytes", "paletted.pcx", [](Bytes& b) { Put16(b, 66, 0xFFFF); }},
    {"PCX of four planes", "planes.pcx", [](Bytes& b) { b[65] = 4; }},
    {"PCX 8 bits of version 6", "paletted.pcx", [](Bytes& b) { b[1] = 6; }},
    {"PCX 1 bit of version 6", "mono.pcx", [](Bytes& b) { b[1] = 6; }},
    {"PCX header cut", "paletted.pcx", [](Bytes& b) { b.resize(100); }},
};

// Chosen by a substring of the file name; anything that is neither .bmp nor .pcx, such as .ico and
// .cur, goes to the icon reader.
Reader ReaderFor(const std::string& file) {
  if (file.find(".bmp") != std::string::npos) return ReadBitmap;
  if (file.find(".pcx") != std::string::npos) return ReadPcx;
  return ReadIcon;
}

// Refused before a single row is asked for, so no hostile size is ever allocated.
TEST(PictureReaders, HostileHeadersAreRefusedBeforeAllocating) {
  // Each fixture is first decoded unchanged, so a later refusal can only come from the bytes the
  // case alters.
  for (const Hostile& hostile : kHostile) {
    Bytes bytes = ReadPicture(hostile.file);
    BgrImage sound;
    ASSERT_TRUE(ReaderFor(hostile.file)(SpanOf(bytes), sound)) << hostile.file;
    hostile.apply(bytes);
    int asked = 0;
    // A captureless lambda converts to the decoder's function-pointer type; it counts each request
    // through context and returns an empty BgrRows, so any request at all makes asked nonzero.
    auto count = [](void* context, int, int) {
      ++*static_cast<int*>(context);
      return BgrRows{};
    };
    const std::string file = hostile.file;
    bool decoded = false;
    // The same extension test as ReaderFor, but calling the decoders' callback forms so requests
    // can be counted.
    if (file.find(".bmp") != std::string::npos) decoded = DecodeBitmapToBgr(SpanOf(bytes), count, &asked);
    else if (file.find(".pcx") != std::string::npos) decoded = DecodePcxToBgr(SpanOf(bytes), count, &asked);
    else decoded = DecodeIconToBgr(SpanOf(bytes), count, &asked);
    EXPECT_FALSE(decoded) << hostile.name;
    // Zero requests means the header was refused before any row storage was wanted.
    EXPECT_EQ(asked, 0) << hostile.name;
  }
}

// PCX data is only known short once it is read: every cut is refused and leaves no image.
TEST(PictureReaders, EveryCutOfPcxDataIsRefused) {
  // Every length from 0 up to one byte short of the whole file is tried for each fixture.
  for (const char* name : {"planes.pcx", "mono.pcx"}) {
    const Bytes whole = ReadPicture(name);
    for (std::size_t length = 0; length < whole.size(); ++length) {
      BgrImage image;
      EXPECT_FALSE(DecodePcxToBgr({whole.data(), length}, image)) << name << " cut to " << length;
      // A refused cut must also leave the output image without pixels.
      EXPECT_TRUE(image.pixels.empty());
    }
  }
}

// One-bit PCX files are written with each version from 0 to 5, current writers putting 5;
// all draw the same picture as mono.pcx (version 3).
TEST(PictureReaders, OneBitPcxOfEachVersionDecodes) {
  const Bytes original = ReadPicture("mono.pcx");
  // Byte 1 holds the version; the fixture must start at 3 for the loop to change only that byte.
  ASSERT_EQ(original[1], 3);
  // Version 1 is not among those tried.
  for (std::uint8_t version : {0, 2, 3, 4, 5}) {
    Bytes bytes = original;
    bytes[1] = version;
    // The changed version must still be recognised as PCX before decoding.
    EXPECT_EQ(RecognisePicture(SpanOf(bytes)), PictureFormat::kPcx) << "version " << int{version};
    BgrImage image;
    ASSERT_TRUE(DecodePcxToBgr(SpanOf(bytes), image)) << "version " << int{version};
    // Top left must be black and top right white, checked on red and, for white, blue as well.
    const Colour topLeft = PixelAt(image, 0, 0), topRight = PixelAt(image, 20, 0);
    EXPECT_EQ(topLeft.red, kBlack.red) << "version " << int{version};
    EXPECT_EQ(topRight.red, kWhite.red) << "version " << int{version};
    EXPECT_EQ(topRight.blue, kWhite.blue) << "version " << int{version};
  }
}

// Paletted PCX files whose palette is missing are grey, not refused.
TEST(PictureReaders, PcxWithoutItsPaletteIsGrey) {
  Bytes bytes = ReadPicture("paletted.pcx");
  // A trailing palette block of 1 + 256 * 3 = 769 bytes is cut off, leaving the header and pixel
  // data whole.
  bytes.resize(bytes.size() - 769);
  BgrImage image;
  ASSERT_TRUE(DecodePcxToBgr(SpanOf(bytes), image));
  const Colour first = PixelAt(image, 0, 0), last = PixelAt(image, 20, 9);
  // Red and blue agree on the first pixel, and red and green agree on the last, as a grey needs; 0
  // and 3 are these fixture pixels' grey values in place of the palette colours.
  EXPECT_EQ(first.red, 0);
  EXPECT_EQ(first.blue, 0);
  EXPECT_EQ(last.red, 3);
  EXPECT_EQ(last.green, 3);
}

}  // namespace
