// The JPEG decoder: sound pictures in each colour space come out as blue-green-red rows
// of the right colours, and every broken input is refused without a crash.
#include "decoders/jpeg_decode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

std::vector<std::uint8_t> ReadPicture(const std::string& name) {
  std::ifstream file(std::string(JICHUAN_TEST_PICTURES) + "/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ByteSpan SpanOf(const std::vector<std::uint8_t>& bytes) { return {bytes.data(), bytes.size()}; }

struct Colour {
  int red, green, blue;
};

Colour PixelAt(const BgrImage& image, int x, int y) {
  const std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * image.stride + x * 3;
  return {pixel[2], pixel[1], pixel[0]};
}

// Plain areas survive compression within a few steps of each channel.
void ExpectNear(Colour actual, Colour expected) {
  EXPECT_NEAR(actual.red, expected.red, 6);
  EXPECT_NEAR(actual.green, expected.green, 6);
  EXPECT_NEAR(actual.blue, expected.blue, 6);
}

struct SoundCase {
  const char* file;
  int width, height;
  int x, y;
  Colour expected;
};

class SoundPictures : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundPictures, DecodeToRowsOfTheirColours) {
  const SoundCase& sound = GetParam();
  const std::vector<std::uint8_t> bytes = ReadPicture(sound.file);
  ASSERT_FALSE(bytes.empty());
  BgrImage image;
  ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), image));
  EXPECT_EQ(image.width, sound.width);
  EXPECT_EQ(image.height, sound.height);
  EXPECT_EQ(image.stride % 4, 0u);
  EXPECT_GE(image.stride, static_cast<std::size_t>(sound.width) * 3);
  ExpectNear(PixelAt(image, sound.x, sound.y), sound.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, SoundPictures,
    testing::Values(
        // Each quadrant of the 1024 x 768 background, rows top-down.
        SoundCase{"quadrants.jpg", 1024, 768, 100, 100, {200, 40, 40}},
        SoundCase{"quadrants.jpg", 1024, 768, 900, 100, {40, 160, 40}},
        SoundCase{"quadrants.jpg", 1024, 768, 100, 700, {40, 40, 200}},
        SoundCase{"quadrants.jpg", 1024, 768, 900, 700, {220, 200, 40}},
        // 96 pixels a row: no padding; its marker sits at the top left.
        SoundCase{"tile.jpg", 96, 80, 8, 8, {250, 120, 20}},
        SoundCase{"tile.jpg", 96, 80, 80, 70, {150, 220, 230}},
        SoundCase{"grey.jpg", 32, 16, 10, 10, {200, 200, 200}},
        SoundCase{"cmyk.jpg", 32, 16, 10, 10, {200, 40, 40}}));

// Rows of 31 pixels are 93 bytes: the rows must start on dword boundaries.
TEST(JpegDecode, PadsRowsToWholeDwords) {
  EXPECT_EQ(DibStride(31), 96u);
  EXPECT_EQ(DibStride(32), 96u);
  EXPECT_EQ(DibStride(1), 4u);
}

struct Damage {
  const char* name;
  std::vector<std::uint8_t> (*apply)(std::vector<std::uint8_t> bytes);
};

// Offset of the first byte of entropy-coded data: just after the start-of-scan header.
std::size_t ScanDataStart(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 2; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) return i + 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
  return bytes.size();
}

// Offset of the first marker of this kind, or the size when there is none.
std::size_t FindMarker(const std::vector<std::uint8_t>& bytes, std::uint8_t kind) {
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == kind) return i;
  return bytes.size();
}

std::vector<std::uint8_t> WithFrameMarker(std::vector<std::uint8_t> bytes, std::uint8_t kind) {
  bytes[FindMarker(bytes, 0xC0) + 1] = kind;
  return bytes;
}

const Damage kDamages[] = {
    {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>(); }},
    {"start marker only", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{0xFF, 0xD8}; }},
    {"not a JPEG", [](std::vector<std::uint8_t> bytes) { bytes[0] = 'B'; bytes[1] = 'M'; return bytes; }},
    {"cut inside the headers", [](std::vector<std::uint8_t> bytes) { bytes.resize(100); return bytes; }},
    {"cut at the scan", [](std::vector<std::uint8_t> bytes) { bytes.resize(ScanDataStart(bytes)); return bytes; }},
    {"unknown marker in the headers",
     [](std::vector<std::uint8_t> bytes) {
       bytes[2] = 0xFF;
       bytes[3] = 0x02;
       return bytes;
     }},
    {"zero width",
     [](std::vector<std::uint8_t> bytes) {
       for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
         if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
           bytes[i + 7] = 0;
           bytes[i + 8] = 0;
           break;
         }
       return bytes;
     }},
    // Arithmetic coding has no least size per block to bound the picture by.
    {"arithmetic coded", [](std::vector<std::uint8_t> bytes) { return WithFrameMarker(bytes, 0xC9); }},
    {"more pixels than its bytes can hold",
     [](std::vector<std::uint8_t> bytes) {
       const std::size_t frame = FindMarker(bytes, 0xC0);
       bytes[frame + 5] = 0x10;  // 4096 rows
       bytes[frame + 7] = 0x10;  // of 4096 pixels
       return bytes;
     }},
};

std::string CaseName(const testing::TestParamInfo<Damage>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class BrokenPictures : public testing::TestWithParam<Damage> {};

TEST_P(BrokenPictures, AreRefused) {
  std::vector<std::uint8_t> bytes = GetParam().apply(ReadPicture("quadrants.jpg"));
  BgrImage image;
  image.width = 7;
  EXPECT_FALSE(DecodeJpegToBgr(SpanOf(bytes), image)) << GetParam().name;
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, BrokenPictures, testing::ValuesIn(kDamages), CaseName);

// The library patches these up with a warning and the picture stays usable: it keeps its
// size, and the part before the damage its colours.
const Damage kUsableDamages[] = {
    {"stray bytes before a marker",
     [](std::vector<std::uint8_t> bytes) {
       const std::size_t frame = FindMarker(bytes, 0xC0);
       bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(frame), {0x00, 0x11, 0x22});
       return bytes;
     }},
    {"stray bytes before the end",
     [](std::vector<std::uint8_t> bytes) {
       bytes.insert(bytes.end() - 2, {0x12, 0x34});
       return bytes;
     }},
    {"cut inside the scan",
     [](std::vector<std::uint8_t> bytes) {
       bytes.resize(ScanDataStart(bytes) + (bytes.size() - ScanDataStart(bytes)) / 2);
       return bytes;
     }},
    {"end missing", [](std::vector<std::uint8_t> bytes) { bytes.resize(bytes.size() - 2); return bytes; }},
    {"end of image in the middle of the scan",
     [](std::vector<std::uint8_t> bytes) {
       const std::size_t middle = ScanDataStart(bytes) + (bytes.size() - ScanDataStart(bytes)) / 2;
       bytes[middle] = 0xFF;
       bytes[middle + 1] = 0xD9;
       return bytes;
     }},
};

class UsablePictures : public testing::TestWithParam<Damage> {};

TEST_P(UsablePictures, DecodeWithTheirTopIntact) {
  std::vector<std::uint8_t> bytes = GetParam().apply(ReadPicture("quadrants.jpg"));
  BgrImage image;
  ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), image)) << GetParam().name;
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 768);
  ExpectNear(PixelAt(image, 100, 100), {200, 40, 40});
  ExpectNear(PixelAt(image, 900, 100), {40, 160, 40});
}

INSTANTIATE_TEST_SUITE_P(Damages, UsablePictures, testing::ValuesIn(kUsableDamages), CaseName);

// Every length the picture could be cut to: without its scan data it is refused, with
// all of it but the end marker it decodes whole, and between the two it is either
// refused or of its full size; never a crash.
TEST(JpegDecode, TruncationsAreRefusedOrKeepTheirSize) {
  const std::vector<std::uint8_t> whole = ReadPicture("tile.jpg");
  ASSERT_FALSE(whole.empty());
  const std::size_t scan = ScanDataStart(whole);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    BgrImage image;
    const bool decoded = DecodeJpegToBgr({whole.data(), length}, image);
    if (length <= scan) {
      EXPECT_FALSE(decoded) << "cut to " << length;
    }
    if (length >= whole.size() - 2) {
      EXPECT_TRUE(decoded) << "cut to " << length;
    }
    if (decoded) {
      EXPECT_EQ(image.width, 96) << "cut to " << length;
      EXPECT_EQ(image.height, 80) << "cut to " << length;
    } else {
      EXPECT_TRUE(image.pixels.empty()) << "cut to " << length;
    }
  }
}

void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& body) {
  const std::size_t length = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
}

// A grey JPEG of one component whose every scan is a DC scan of `scanData` (no bytes: an
// empty scan). One Huffman code of one bit stands for "no change", so a zero byte codes
// eight blocks.
struct ScanFile {
  const char* name;
  std::uint8_t frameMarker;  // 0xC0 baseline, 0xC2 progressive
  int side;
  int scans;
  std::vector<std::uint8_t> scanData;
  bool endMarker;
};

std::vector<std::uint8_t> MakeScanFile(const ScanFile& file) {
  std::vector<std::uint8_t> out = {0xFF, 0xD8};
  std::vector<std::uint8_t> quantisation(65, 1);
  quantisation[0] = 0;
  AppendSegment(out, 0xDB, quantisation);
  const auto side = static_cast<std::uint8_t>(file.side >> 8), sideLow = static_cast<std::uint8_t>(file.side);
  AppendSegment(out, file.frameMarker, {8, side, sideLow, side, sideLow, 1, 1, 0x11, 0});
  std::vector<std::uint8_t> table(17, 0);
  table[1] = 1;
  table.push_back(0);
  AppendSegment(out, 0xC4, table);  // DC table 0
  table[0] = 0x10;
  AppendSegment(out, 0xC4, table);  // AC table 0
  const std::uint8_t lastCoefficient = file.frameMarker == 0xC0 ? 63 : 0;
  for (int scan = 0; scan < file.scans; ++scan) {
    AppendSegment(out, 0xDA, {1, 1, 0, 0, lastCoefficient, 0});
    out.insert(out.end(), file.scanData.begin(), file.scanData.end());
  }
  if (file.endMarker) out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Each scan costs a pass over every block however few bytes it holds: a file of empty
// scans or of thousands of scans is refused before that work, not decoded as grey.
const ScanFile kRefusedScanFiles[] = {
    {"4096 square of 3300 empty progressive scans", 0xC2, 4096, 3300, {}, true},
    {"2048 square of 1000 empty progressive scans", 0xC2, 2048, 1000, {}, true},
    {"baseline scan header then the end marker", 0xC0, 64, 1, {}, true},
    {"progressive scan header then the end marker", 0xC2, 64, 1, {}, true},
    {"1001 progressive scans of coded data", 0xC2, 8, 1001, {0x00}, true},
};

std::string ScanCaseName(const testing::TestParamInfo<ScanFile>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class RefusedScanFiles : public testing::TestWithParam<ScanFile> {};

TEST_P(RefusedScanFiles, AreRefused) {
  const std::vector<std::uint8_t> bytes = MakeScanFile(GetParam());
  BgrImage image;
  EXPECT_FALSE(DecodeJpegToBgr(SpanOf(bytes), image));
  EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Scans, RefusedScanFiles, testing::ValuesIn(kRefusedScanFiles), ScanCaseName);

// Files that code every scan are read up to the bound.
const ScanFile kUsableScanFiles[] = {
    {"one progressive scan", 0xC2, 8, 1, {0x00}, true},
    {"1000 progressive scans", 0xC2, 8, 1000, {0x00}, true},
    {"baseline scan of 64 square", 0xC0, 64, 1, std::vector<std::uint8_t>(8, 0x00), true},
    // A restart marker inside the data is no end of the scan.
    {"progressive scan with a restart marker", 0xC2, 16, 1, {0x00, 0xFF, 0xD0, 0x00}, true},
};

class UsableScanFiles : public testing::TestWithParam<ScanFile> {};

TEST_P(UsableScanFiles, DecodeAsGrey) {
  const ScanFile& file = GetParam();
  const std::vector<std::uint8_t> bytes = MakeScanFile(file);
  BgrImage image;
  ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), image));
  EXPECT_EQ(image.width, file.side);
  EXPECT_EQ(image.height, file.side);
  ExpectNear(PixelAt(image, file.side - 1, file.side - 1), {128, 128, 128});
}

INSTANTIATE_TEST_SUITE_P(Scans, UsableScanFiles, testing::ValuesIn(kUsableScanFiles), ScanCaseName);

// Pictures of the largest size allowed, every component at full resolution and coded
// progressively, so the library holds all their coefficients at once.
struct LargestCase {
  const char* name;
  J_COLOR_SPACE stored;
  Colour expectedTopLeft;
};

// Quadrants of colours, with a fine stripe on the right half so
// the file holds enough coded data for its size.
std::vector<std::uint8_t> EncodeLargest(J_COLOR_SPACE stored) {
  constexpr int kSide = 4096;
  const bool cmyk = stored == JCS_CMYK;
  const int channels = cmyk ? 4 : 3;
  jpeg_compress_struct compressor;
  jpeg_error_mgr errors;
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &buffer, &size);
  compressor.image_width = kSide;
  compressor.image_height = kSide;
  compressor.input_components = channels;
  compressor.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&compressor);
  jpeg_set_colorspace(&compressor, stored);
  jpeg_set_quality(&compressor, 90, TRUE);
  for (int c = 0; c < compressor.num_components; ++c) {
    compressor.comp_info[c].h_samp_factor = 1;
    compressor.comp_info[c].v_samp_factor = 1;
  }
  jpeg_simple_progression(&compressor);
  jpeg_start_compress(&compressor, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(kSide) * channels);
  while (compressor.next_scanline < kSide) {
    const bool top = compressor.next_scanline < kSide / 2;
    for (int x = 0; x < kSide; ++x) {
      JSAMPLE* pixel = row.data() + static_cast<std::size_t>(x) * channels;
      const bool left = x < kSide / 2;
      const JSAMPLE stripe = static_cast<JSAMPLE>(left ? 0 : (x % 4) * 20);
      pixel[0] = static_cast<JSAMPLE>(top && left ? 200 : 40 + stripe);
      pixel[1] = static_cast<JSAMPLE>(top && left ? 40 : 160);
      pixel[2] = static_cast<JSAMPLE>(top && left ? 40 : 40 + (top ? 0 : 160));
      // The library marks CMYK files as storing inverted amounts: full black is 255.
      if (cmyk) pixel[3] = 255;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&compressor);
  std::free(buffer);
  return bytes;
}

class LargestPictures : public testing::TestWithParam<LargestCase> {};

TEST_P(LargestPictures, DecodeWithinTheMemoryLimit) {
  const std::vector<std::uint8_t> bytes = EncodeLargest(GetParam().stored);
  BgrImage image;
  ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), image)) << GetParam().name << ", " << bytes.size() << " bytes";
  EXPECT_EQ(image.width, 4096);
  EXPECT_EQ(image.height, 4096);
  ExpectNear(PixelAt(image, 100, 100), GetParam().expectedTopLeft);
}

INSTANTIATE_TEST_SUITE_P(
    FullResolution, LargestPictures,
    testing::Values(LargestCase{"YCbCr", JCS_YCbCr, {200, 40, 40}}, LargestCase{"CMYK", JCS_CMYK, {200, 40, 40}}),
    [](const testing::TestParamInfo<LargestCase>& info) { return std::string(info.param.name); });

// A flat picture of one colour, stored as YCbCr with the chroma halved both ways, or as CMYK.
std::vector<std::uint8_t> EncodeFlat(int width, int height, bool cmyk) {
  const int channels = cmyk ? 4 : 3;
  jpeg_compress_struct compressor;
  jpeg_error_mgr errors;
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compressor, &buffer, &size);
  compressor.image_width = static_cast<JDIMENSION>(width);
  compressor.image_height = static_cast<JDIMENSION>(height);
  compressor.input_components = channels;
  compressor.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&compressor);
  jpeg_start_compress(&compressor, TRUE);
  // Inverted amounts for CMYK, as the library marks its files: 200, 40, 40 in red, green, blue.
  const JSAMPLE rgb[] = {200, 40, 40}, cmykInverted[] = {200, 40, 40, 255};
  std::vector<JSAMPLE> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), cmyk ? cmykInverted : rgb, (cmyk ? cmykInverted : rgb) + channels);
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  jpeg_finish_compress(&compressor);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&compressor);
  std::free(buffer);
  return bytes;
}

// The image's rows are exactly what decoding into zeroed rows gives: every pixel written,
// the padding at the rows' ends zero, whatever the width.
TEST(JpegDecode, ImageRowsMatchZeroedRowsWithTheirPadding) {
  for (bool cmyk : {false, true}) {
    for (int width : {1, 2, 5, 31, 33, 97}) {
      SCOPED_TRACE(testing::Message() << (cmyk ? "CMYK " : "YCbCr ") << width << " wide");
      const std::vector<std::uint8_t> bytes = EncodeFlat(width, 9, cmyk);
      BgrImage image, zeroed;
      ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), image));
      ASSERT_TRUE(DecodeJpegToBgr(SpanOf(bytes), ProvideBgrImageRows, &zeroed));
      ASSERT_EQ(image.stride, DibStride(width));
      ASSERT_EQ(image.pixels.size(), zeroed.pixels.size());
      for (std::size_t i = 0; i < image.pixels.size(); ++i)
        ASSERT_EQ(image.pixels[i], zeroed.pixels[i]) << "byte " << i << " of " << image.pixels.size();
      ExpectNear(PixelAt(image, width - 1, 8), {200, 40, 40});
    }
  }
}

// A target that cannot be had ends the decoding cleanly.
TEST(JpegDecode, StopsWhenNoRowsAreGiven) {
  const std::vector<std::uint8_t> bytes = ReadPicture("tile.jpg");
  int asked = 0;
  auto refuse = [](void* context, int, int) {
    ++*static_cast<int*>(context);
    return BgrRows{};
  };
  EXPECT_FALSE(DecodeJpegToBgr(SpanOf(bytes), refuse, &asked));
  EXPECT_EQ(asked, 1);
}

}  // namespace
