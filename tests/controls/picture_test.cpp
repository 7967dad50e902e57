// The frame's picture decoder and the icon rule, under Wine: formats are told by their
// first bytes, every format becomes a 24-bit bitmap of the right pixels (GIF and PNG
// icon entries through the system's imaging component), every broken picture or icon
// file gives nothing, and mutated files of the system-read formats never crash it.
#include "app/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/stored_png.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as no bytes, so a missing fixture shows up as a failed decode
// or, where it is checked, an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
// Fixture names are joined to the picture directory the build passes in as JICHUAN_TEST_PICTURES.
Bytes ReadPicture(const std::string& name) { return ReadFile(std::string(JICHUAN_TEST_PICTURES) + "/" + name); }
// The span only views the vector, so it must not outlive it; passing a temporary is fine because
// the call ends within the same full expression.
ByteSpan SpanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// Writes little-endian, the byte order of BMP, ICO and GIF headers: 0x1234 at 6 puts 0x34 at 6 and
// 0x12 at 7.
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// The low byte comes first: 0x20 becomes 20 00 00 00.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Owns a decoder's result and deletes it at scope end; a null handle is allowed, so
// `Bitmap(DecodePicture(...)).handle` checks and frees in one expression.
struct Bitmap {
  HBITMAP handle;
  explicit Bitmap(HBITMAP bitmap) : handle(bitmap) {}
  ~Bitmap() {
    if (handle != nullptr) DeleteObject(handle);
  }
  // Left zeroed if the handle is null or GetObjectW fails, so width and height then read as 0.
  BITMAP Info() const {
    BITMAP info = {};
    GetObjectW(handle, sizeof info, &info);
    return info;
  }
  COLORREF Pixel(int x, int y) const {
    HDC dc = CreateCompatibleDC(nullptr);
    // The previous object is put back before the DC is deleted, so the bitmap is no longer
    // selected anywhere when ~Bitmap deletes it.
    HGDIOBJ previous = SelectObject(dc, handle);
    COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return colour;
  }
};

struct Recognition {
  const char* name;
  Bytes bytes;
  PictureFormat format;
};

// Six bytes are read: a JPEG cut to five is refused, as are an icon directory of zero entries,
// GIF88a and PCX version 6.
TEST(Picture, TellsFormatsByTheirFirstBytes) {
  const Recognition cases[] = {
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, PictureFormat::kJpeg},
      {"bitmap", {'B', 'M', 0, 0, 0, 0}, PictureFormat::kBitmap},
      {"icon", {0, 0, 1, 0, 1, 0}, PictureFormat::kIcon},
      {"cursor", {0, 0, 2, 0, 3, 0}, PictureFormat::kIcon},
      {"icon without entries", {0, 0, 1, 0, 0, 0}, PictureFormat::kNone},
      {"GIF87a", {'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::kGif},
      {"GIF89a", {'G', 'I', 'F', '8', '9', 'a'}, PictureFormat::kGif},
      {"GIF88a", {'G', 'I', 'F', '8', '8', 'a'}, PictureFormat::kNone},
      {"PCX 8 bits", {0x0A, 5, 1, 8, 0, 0}, PictureFormat::kPcx},
      {"PCX version 3, 1 bit", {0x0A, 3, 1, 1, 0, 0}, PictureFormat::kPcx},
      {"PCX version 5, 1 bit", {0x0A, 5, 1, 1, 0, 0}, PictureFormat::kPcx},
      {"PCX version 6, 1 bit", {0x0A, 6, 1, 1, 0, 0}, PictureFormat::kNone},
      {"PCX version 6", {0x0A, 6, 1, 8, 0, 0}, PictureFormat::kNone},
      {"five bytes of JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0}, PictureFormat::kNone},
      {"anything else", {1, 2, 3, 4, 5, 6}, PictureFormat::kNone},
  };
  for (const Recognition& recognition : cases)
    EXPECT_EQ(RecognisePicture(SpanOf(recognition.bytes)), recognition.format) << recognition.name;
  // An empty span is refused rather than read.
  EXPECT_EQ(RecognisePicture({nullptr, 0}), PictureFormat::kNone);
}

TEST(Picture, JpegBecomesA24BitBitmapOfItsPixels) {
  Bitmap bitmap(DecodePicture(SpanOf(ReadPicture("quadrants.jpg"))));
  ASSERT_NE(bitmap.handle, nullptr);
  const BITMAP info = bitmap.Info();
  EXPECT_EQ(info.bmWidth, 1024);
  EXPECT_EQ(info.bmHeight, 768);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // Top-down rows: the red quadrant is at the top left, the blue one below it.
  const COLORREF top = bitmap.Pixel(100, 100);
  const COLORREF bottom = bitmap.Pixel(100, 700);
  // JPEG is lossy, so each channel may differ by up to 6.
  EXPECT_NEAR(GetRValue(top), 200, 6);
  EXPECT_NEAR(GetBValue(top), 40, 6);
  EXPECT_NEAR(GetRValue(bottom), 40, 6);
  EXPECT_NEAR(GetBValue(bottom), 200, 6);
}

TEST(Picture, BitmapKeepsItsExactPixels) {
  Bitmap bitmap(DecodePicture(SpanOf(ReadPicture("cut-out.bmp"))));
  ASSERT_NE(bitmap.handle, nullptr);
  EXPECT_EQ(bitmap.Info().bmWidth, 80);
  EXPECT_EQ(bitmap.Info().bmBitsPixel, 24);
  // BMP is lossless, so pixels are compared exactly; y=79 checks the last row.
  EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 0, 255));
  EXPECT_EQ(bitmap.Pixel(40, 40), RGB(255, 128, 0));
  EXPECT_EQ(bitmap.Pixel(20, 79), RGB(255, 0, 255));
}

// One named mutation, applied in place to a copy of a sound file.
struct Breakage {
  const char* name;
  void (*apply)(Bytes& bytes);
};

// A sound 72 x 40 bitmap broken in one way each; the decoder reads no byte it was not given.
TEST(Picture, BrokenBitmapsGiveNothing) {
  // Offsets follow the 14-byte file header and the info header: 10 pixel offset, 14 header size,
  // 18 width, 22 height, 26 planes, 28 bits per pixel, 30 compression, 46 colours used. 100000
  // rows of 72 pixels need about 21 MB, far beyond the file; 0x40000000 pixels at 3 bytes each
  // overflow 32 bits; 300 colours exceed an 8-bit palette's 256.
  const Breakage breakages[] = {
      {"cut in the file header", [](Bytes& b) { b.resize(12); }},
      {"cut in the bitmap header", [](Bytes& b) { b.resize(30); }},
      {"cut in the pixels", [](Bytes& b) { b.resize(b.size() - 1); }},
      {"pixels offset past the end", [](Bytes& b) { Put32(b, 10, static_cast<std::uint32_t>(b.size() + 1)); }},
      {"pixels offset inside the header", [](Bytes& b) { Put32(b, 10, 20); }},
      {"header larger than the file", [](Bytes& b) { Put32(b, 14, 0x7FFFFFF0); }},
      {"huge height on few pixels", [](Bytes& b) { Put32(b, 22, 100000); }},
      {"width so large its size overflows", [](Bytes& b) { Put32(b, 18, 0x40000000); }},
      {"zero width", [](Bytes& b) { Put32(b, 18, 0); }},
      {"zero height", [](Bytes& b) { Put32(b, 22, 0); }},
      {"two planes", [](Bytes& b) { Put16(b, 26, 2); }},
      {"7 bits a pixel", [](Bytes& b) { Put16(b, 28, 7); }},
      {"run-length compressed", [](Bytes& b) { Put32(b, 30, 1); }},
      {"palette of 300 colours", [](Bytes& b) { Put16(b, 28, 8); Put32(b, 46, 300); }},
  };
  const Bytes sound = ReadPicture("state-normal.bmp");
  // The unbroken file must decode, so each refusal below comes from its single breakage.
  ASSERT_NE(Bitmap(DecodePicture(SpanOf(sound))).handle, nullptr);
  for (const Breakage& breakage : breakages) {
    // Each breakage starts again from the sound bytes.
    Bytes bytes = sound;
    breakage.apply(bytes);
    Bitmap bitmap(DecodePicture(SpanOf(bytes)));
    EXPECT_EQ(bitmap.handle, nullptr) << breakage.name;
  }
}

TEST(Picture, BrokenJpegsAndGifsGiveNothing) {
  Bytes cutInHeaders = ReadPicture("quadrants.jpg");
  cutInHeaders.resize(100);
  Bytes gifCut = ReadPicture("frame.gif");
  gifCut.resize(gifCut.size() / 2);
  Bytes gifOfNoFrame = ReadPicture("frame.gif");
  // 13 bytes of signature and screen descriptor, then 768 of a 256-entry colour table, so the file
  // stops before any frame.
  gifOfNoFrame.resize(13 + 768);
  // A bare 1 x 1 GIF header with nothing after it, and an empty buffer, are refused too.
  const Bytes others[] = {
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
      cutInHeaders,
      gifCut,
      gifOfNoFrame,
      {},
  };
  for (const Bytes& bytes : others) EXPECT_EQ(Bitmap(DecodePicture(SpanOf(bytes))).handle, nullptr);
}

// The quadrants every small fixture of make_pictures.py is drawn with, 21 x 10.
TEST(Picture, EveryFormatBecomesA24BitBitmapOfItsPixels) {
  // The 16-bit files keep only 5 or 6 bits per channel, so their channels may be a few steps off:
  // 220 kept to 5 bits reads back as 216.
  const struct {
    const char* file;
    int tolerance;
  } cases[] = {
      {"bits4.bmp", 0},      {"bits16.bmp", 8},     {"bits24-top-down.bmp", 0}, {"core8.bmp", 0},
      {"fields565.bmp", 8},  {"icon32.ico", 0},     {"icon8.ico", 0},           {"cursor.cur", 0},
      {"png-entry.ico", 0},  {"frame.gif", 0},      {"paletted.pcx", 0},        {"planes.pcx", 0},
  };
  // Colours in the order of places: top left red, top right green, bottom left blue, bottom right
  // yellow; 20 and 9 are the last column and row of 21 x 10.
  const COLORREF corners[] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200), RGB(220, 200, 40)};
  const POINT places[] = {{0, 0}, {20, 0}, {0, 9}, {20, 9}};
  for (const auto& test : cases) {
    Bitmap bitmap(DecodePicture(SpanOf(ReadPicture(test.file))));
    ASSERT_NE(bitmap.handle, nullptr) << test.file;
    EXPECT_EQ(bitmap.Info().bmWidth, 21) << test.file;
    EXPECT_EQ(bitmap.Info().bmHeight, 10) << test.file;
    EXPECT_EQ(bitmap.Info().bmBitsPixel, 24) << test.file;
    for (int corner = 0; corner < 4; ++corner) {
      const COLORREF pixel = bitmap.Pixel(places[corner].x, places[corner].y);
      EXPECT_NEAR(GetRValue(pixel), GetRValue(corners[corner]), test.tolerance) << test.file << " corner " << corner;
      EXPECT_NEAR(GetGValue(pixel), GetGValue(corners[corner]), test.tolerance) << test.file << " corner " << corner;
      EXPECT_NEAR(GetBValue(pixel), GetBValue(corners[corner]), test.tolerance) << test.file << " corner " << corner;
    }
  }
}

// The program's icon file holds one 256 x 256 PNG entry; as a picture it is that entry.
TEST(Picture, ProgramIconFileBecomesItsPngEntry) {
  Bitmap bitmap(DecodePicture(SpanOf(ReadFile(JICHUAN_ICON_FILE))));
  ASSERT_NE(bitmap.handle, nullptr);
  EXPECT_EQ(bitmap.Info().bmWidth, 256);
  EXPECT_EQ(bitmap.Info().bmHeight, 256);
}

// Sizes past the limits are refused from the headers, before the system is asked.
TEST(Picture, HostileSizesOfSystemReadFormatsGiveNothing) {
  Bytes hugeGif = ReadPicture("frame.gif");
  // The GIF screen width and height at offsets 6 and 8 become 65535 each.
  Put16(hugeGif, 6, 0xFFFF);
  Put16(hugeGif, 8, 0xFFFF);
  Bytes hugePng = ReadPicture("png-entry.ico");
  // The PNG's header chunk: its width and height, big-endian, after the signature.
  const std::size_t header = 22 + 16;
  // Bytes 00 40 00 00 twice: width and height of 0x00400000, that is 4194304 each.
  for (std::size_t i = 0; i < 8; ++i) hugePng[header + i] = i % 4 == 1 ? 0x40 : 0;
  for (const Bytes& bytes : {hugeGif, hugePng}) EXPECT_EQ(Bitmap(DecodePicture(SpanOf(bytes))).handle, nullptr);
}

// The formats that only the system reads cannot be fuzzed natively: a bounded mutation
// loop over them here, with a fixed seed. Whatever decodes must be within the limits.
TEST(Picture, MutatedSystemReadFormatsNeverCrash) {
  // A fixed seed makes every run repeat the same mutations, so a failure can be reproduced.
  std::mt19937 random(13);
  int decoded = 0, runs = 0;
  for (const char* name : {"frame.gif", "png-entry.ico"}) {
    const Bytes sound = ReadPicture(name);
    ASSERT_FALSE(sound.empty());
    for (int run = 0; run < 1500; ++run, ++runs) {
      Bytes bytes = sound;
      // One to four mutations per run.
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int change = 0; change < changes && !bytes.empty(); ++change) {
        const std::size_t at = random() % bytes.size();
        // Each mutation flips one bit, sets a byte to 0xFF or 0x00, cuts the file after the byte,
        // or inserts a random byte before it.
        switch (random() % 4) {
          case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
          case 1: bytes[at] = static_cast<std::uint8_t>(random() % 2 != 0 ? 0xFF : 0x00); break;
          case 2: bytes.resize(at + 1); break;
          default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
        }
      }
      Bitmap bitmap(DecodePicture(SpanOf(bytes)));
      // A refusal passes; only what decodes is checked against PictureSizeAllowed for the mutated
      // file's length and for 24 bits.
      if (bitmap.handle == nullptr) continue;
      ++decoded;
      const BITMAP info = bitmap.Info();
      EXPECT_TRUE(PictureSizeAllowed(info.bmWidth, info.bmHeight, bytes.size())) << name << " run " << run;
      EXPECT_EQ(info.bmBitsPixel, 24);
    }
  }
  // Single flips leave many files readable: the loop reaches the decoders, not just refusals.
  EXPECT_GT(decoded, runs / 20);
  std::printf("mutation loop: %d runs, %d decoded\n", runs, decoded);
}

// Run by picture_without_imaging_test with the component disabled: GIF and PNG icon
// entries give nothing, every format of the portable readers still decodes.
TEST(WithoutImagingComponent, OnlyTheSystemReadFormatsGiveNothing) {
  // Skipped unless JICHUAN_NO_IMAGING_COMPONENT is set.
  if (std::getenv("JICHUAN_NO_IMAGING_COMPONENT") == nullptr) GTEST_SKIP() << "the imaging component is there";
  for (const char* name : {"frame.gif", "png-entry.ico"})
    EXPECT_EQ(Bitmap(DecodePicture(SpanOf(ReadPicture(name)))).handle, nullptr) << name;
  // Each of these is read by the program's own code and must still decode.
  for (const char* name : {"tile.jpg", "bits8.bmp", "icon32.ico", "cursor.cur", "planes.pcx"})
    EXPECT_NE(Bitmap(DecodePicture(SpanOf(ReadPicture(name)))).handle, nullptr) << name;
}

// --- the icon rule ------------------------------------------------------------------

SIZE IconSize(HICON icon) {
  ICONINFO info = {};
  // GetIconInfo hands back bitmaps the caller must delete; a failure gives 0 x 0.
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap = {};
  // The width comes from the colour bitmap, or from the mask if the icon has none.
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// An icon file of 32-bit bitmap entries, each of (width, colour count byte).
Bytes IconFile(const std::vector<std::pair<int, int>>& entries) {
  // A 6-byte directory (type 1 at 2, count at 4) and a 16-byte entry each, with the images
  // appended after.
  Bytes file(6 + 16 * entries.size());
  Put16(file, 2, 1);
  Put16(file, 4, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int width = entries[i].first;
    // A 40-byte header, 32-bit pixels and a mask whose rows are padded to 32 bits: width 32 gives
    // 40 + 4096 + 128 = 4264.
    const std::size_t imageSize = 40 + width * width * 4 + width * ((width + 31) / 32 * 4);
    const std::size_t entry = 6 + 16 * i;
    file[entry] = static_cast<std::uint8_t>(width);
    file[entry + 1] = static_cast<std::uint8_t>(width);
    file[entry + 2] = static_cast<std::uint8_t>(entries[i].second);
    Put16(file, entry + 4, 1);
    Put16(file, entry + 6, 32);
    Put32(file, entry + 8, static_cast<std::uint32_t>(imageSize));
    Put32(file, entry + 12, static_cast<std::uint32_t>(file.size()));
    Bytes image(imageSize);
    Put32(image, 0, 40);
    Put32(image, 4, static_cast<std::uint32_t>(width));
    // Icon images store twice the height, the pixels and the mask together.
    Put32(image, 8, static_cast<std::uint32_t>(width * 2));
    Put16(image, 12, 1);
    Put16(image, 14, 32);
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

// An entry is taken if its width is the wanted one and its colour byte is 16 or more, otherwise
// the last entry; a stored 0 counts as too few, so wanting 32 from {32, 0}, {24, 0} gives 24.
TEST(Icon, TakesTheFirstEntryOfTheSizeWithSixteenColoursOrMore) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> entries;
    int wanted;
    int expectedWidth;
  } cases[] = {
      {"both sizes", {{16, 16}, {32, 16}}, 32, 32},
      {"both sizes, small", {{16, 16}, {32, 16}}, 16, 16},
      {"too few colours falls to the last", {{32, 8}, {48, 16}}, 32, 48},
      {"256 colours and more store 0 and fall to the last", {{32, 0}, {24, 0}}, 32, 24},
      {"the first of two matches", {{32, 255}, {32, 16}, {16, 16}}, 32, 32},
  };
  for (const auto& test : cases) {
    const Bytes file = IconFile(test.entries);
    HICON icon = IconFromIconFile(SpanOf(file), test.wanted);
    ASSERT_NE(icon, nullptr) << test.name;
    EXPECT_EQ(IconSize(icon).cx, test.expectedWidth) << test.name;
    DestroyIcon(icon);
  }
}

// The program's own icon file holds one 256 x 256 entry of PNG data.
TEST(Icon, PngEntryBecomesAnIconOfItsOwnSize) {
  const Bytes file = ReadFile(JICHUAN_ICON_FILE);
  ASSERT_FALSE(file.empty());
  // The file's one entry is taken for either wanted size.
  for (int wanted : {32, 16}) {
    HICON icon = IconFromIconFile(SpanOf(file), wanted);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconSize(icon).cx, 256);
    DestroyIcon(icon);
  }
}

// PNG entries are handed to the system whole: one larger than the largest icon image
// (256 x 256) is refused before it is decoded, whatever its file's size.
TEST(Icon, PngEntriesAboveTheLargestIconAreRefused) {
  const struct {
    std::uint32_t width, height;
    bool allowed;
  } cases[] = {
      {32, 32, true}, {256, 256, true}, {257, 16, false}, {16, 257, false}, {300, 300, false},
  };
  for (const auto& test : cases) {
    // An icon file around a PNG entry of the case's size, built by the support helpers.
    const Bytes file = IconFileOfPng(1, test.width, test.height, MakeStoredPng(test.width, test.height, 0, 0, 255, 255));
    HICON icon = IconFromIconFile(SpanOf(file), 32);
    // The limit is inclusive: 256 passes, 257 in either dimension is refused.
    if (test.allowed) {
      ASSERT_NE(icon, nullptr) << test.width << " x " << test.height;
      EXPECT_EQ(IconSize(icon).cx, static_cast<LONG>(test.width));
    } else {
      EXPECT_EQ(icon, nullptr) << test.width << " x " << test.height;
    }
    // Freed in either case, so an icon wrongly returned does not leak into later cases.
    if (icon != nullptr) DestroyIcon(icon);
  }
}

TEST(Icon, BrokenFilesGiveNothing) {
  // 6 + 8 is the first entry's image size, 6 + 12 its offset. 5000 entries need an 80006-byte
  // directory; 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10; type 2 marks a cursor, which
  // RecognisePicture accepts but this reader refuses.
  const Breakage breakages[] = {
      {"no entries", [](Bytes& b) { Put16(b, 4, 0); }},
      {"more entries than the file holds", [](Bytes& b) { Put16(b, 4, 5000); }},
      {"a cursor file", [](Bytes& b) { Put16(b, 2, 2); }},
      {"cut in the directory", [](Bytes& b) { b.resize(10); }},
      {"image past the end", [](Bytes& b) { Put32(b, 6 + 12, static_cast<std::uint32_t>(b.size())); }},
      {"image size past the end", [](Bytes& b) { Put32(b, 6 + 8, static_cast<std::uint32_t>(b.size())); }},
      {"offset and size wrapping", [](Bytes& b) { Put32(b, 6 + 8, 0xFFFFFFF0); Put32(b, 6 + 12, 0x20); }},
      {"image of a few bytes", [](Bytes& b) { Put32(b, 6 + 8, 8); }},
  };
  // One 32 x 32 entry with a colour byte of 16: 6 + 16 + 4264 = 4286 bytes.
  const Bytes sound = IconFile({{32, 16}});
  for (const Breakage& breakage : breakages) {
    Bytes bytes = sound;
    breakage.apply(bytes);
    HICON icon = IconFromIconFile(SpanOf(bytes), 32);
    EXPECT_EQ(icon, nullptr) << breakage.name;
    if (icon != nullptr) DestroyIcon(icon);
  }
  // An empty span gives no icon.
  EXPECT_EQ(IconFromIconFile({nullptr, 0}, 32), nullptr);
}

}  // namespace
