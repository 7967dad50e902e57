// The frame's picture decoder and the icon rule, under Wine: formats are told by their
// first bytes, JPEG and BMP become 24-bit bitmaps of the right pixels, and every broken
// picture or icon file gives nothing.
#include "app/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
Bytes ReadPicture(const std::string& name) { return ReadFile(std::string(JICHUAN_TEST_PICTURES) + "/" + name); }
ByteSpan SpanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Bitmap {
  HBITMAP handle;
  explicit Bitmap(HBITMAP bitmap) : handle(bitmap) {}
  ~Bitmap() {
    if (handle != nullptr) DeleteObject(handle);
  }
  BITMAP Info() const {
    BITMAP info = {};
    GetObjectW(handle, sizeof info, &info);
    return info;
  }
  COLORREF Pixel(int x, int y) const {
    HDC dc = CreateCompatibleDC(nullptr);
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
      {"PCX 1 bit of another version", {0x0A, 5, 1, 1, 0, 0}, PictureFormat::kNone},
      {"PCX version 6", {0x0A, 6, 1, 8, 0, 0}, PictureFormat::kNone},
      {"five bytes of JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0}, PictureFormat::kNone},
      {"anything else", {1, 2, 3, 4, 5, 6}, PictureFormat::kNone},
  };
  for (const Recognition& recognition : cases)
    EXPECT_EQ(RecognisePicture(SpanOf(recognition.bytes)), recognition.format) << recognition.name;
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
  EXPECT_EQ(bitmap.Pixel(0, 0), RGB(255, 0, 255));
  EXPECT_EQ(bitmap.Pixel(40, 40), RGB(255, 128, 0));
  EXPECT_EQ(bitmap.Pixel(20, 79), RGB(255, 0, 255));
}

struct Breakage {
  const char* name;
  void (*apply)(Bytes& bytes);
};

// A sound 72 x 40 bitmap broken in one way each; the decoder reads no byte it was not given.
TEST(Picture, BrokenBitmapsGiveNothing) {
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
  ASSERT_NE(Bitmap(DecodePicture(SpanOf(sound))).handle, nullptr);
  for (const Breakage& breakage : breakages) {
    Bytes bytes = sound;
    breakage.apply(bytes);
    Bitmap bitmap(DecodePicture(SpanOf(bytes)));
    EXPECT_EQ(bitmap.handle, nullptr) << breakage.name;
  }
}

TEST(Picture, FormatsWithoutADecoderAndBrokenJpegsGiveNothing) {
  Bytes truncated = ReadPicture("quadrants.jpg");
  truncated.resize(truncated.size() / 2);
  const Bytes others[] = {
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
      ReadFile(JICHUAN_ICON_FILE),
      truncated,
      {},
  };
  for (const Bytes& bytes : others) EXPECT_EQ(Bitmap(DecodePicture(SpanOf(bytes))).handle, nullptr);
}

// --- the icon rule ------------------------------------------------------------------

SIZE IconSize(HICON icon) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// An icon file of 32-bit bitmap entries, each of (width, colour count byte).
Bytes IconFile(const std::vector<std::pair<int, int>>& entries) {
  Bytes file(6 + 16 * entries.size());
  Put16(file, 2, 1);
  Put16(file, 4, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int width = entries[i].first;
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
    Put32(image, 8, static_cast<std::uint32_t>(width * 2));
    Put16(image, 12, 1);
    Put16(image, 14, 32);
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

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
  for (int wanted : {32, 16}) {
    HICON icon = IconFromIconFile(SpanOf(file), wanted);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(IconSize(icon).cx, 256);
    DestroyIcon(icon);
  }
}

TEST(Icon, BrokenFilesGiveNothing) {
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
  const Bytes sound = IconFile({{32, 16}});
  for (const Breakage& breakage : breakages) {
    Bytes bytes = sound;
    breakage.apply(bytes);
    HICON icon = IconFromIconFile(SpanOf(bytes), 32);
    EXPECT_EQ(icon, nullptr) << breakage.name;
    if (icon != nullptr) DestroyIcon(icon);
  }
  EXPECT_EQ(IconFromIconFile({nullptr, 0}, 32), nullptr);
}

}  // namespace
