#pragma once
// JPEG pictures to 24-bit blue-green-red rows, the pixel order of a device-independent
// bitmap. Portable: the Windows picture decoder hands in the bits of a DIB section, the
// tests and the benchmark a buffer of their own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_reader.h"

// Where the decoded rows go: `height` rows of width * 3 bytes, `stride` bytes apart.
struct BgrRows {
  std::uint8_t* firstRow = nullptr;  // null: the picture cannot be taken
  std::ptrdiff_t stride = 0;
};

// Called once the picture's size is known, before any row is decoded.
using BgrRowsProvider = BgrRows (*)(void* context, int width, int height);

// Row stride of a 24-bit DIB: rows are padded to whole dwords.
inline std::size_t DibStride(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// Whether the bytes start like a JPEG file.
bool LooksLikeJpeg(ByteSpan bytes);

// Decodes a whole JPEG file. False for anything that is not a complete, sound JPEG
// (including one the library would patch up with a warning, such as a truncated one);
// the rows may then hold part of a picture.
bool DecodeJpegToBgr(ByteSpan jpeg, BgrRowsProvider provide, void* context);

// A decoded picture in memory, rows top-down with DibStride(width) bytes each.
struct BgrImage {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> pixels;
};
// False, and an empty image, when the picture cannot be decoded.
bool DecodeJpegToBgr(ByteSpan jpeg, BgrImage& image);
