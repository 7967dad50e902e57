#pragma once
// Small portable readers for the picture formats that need no library: Windows bitmaps,
// the bitmap entries of icon and cursor files, and PCX. They fill the same rows as the
// JPEG decoder, so the Windows decoder hands in a DIB section and the tests and the
// fuzzer a buffer of their own. Every size is checked against the file and the limits
// of jpeg_decode.h before anything is allocated.
#include <cstdint>

#include "decoders/jpeg_decode.h"
#include "base/byte_reader.h"

enum class PictureFormat { kNone, kJpeg, kBitmap, kIcon, kGif, kPcx };

// What the first bytes say the picture is; a block shorter than 6 bytes is no picture.
// Icon and cursor files are both kIcon.
PictureFormat RecognisePicture(ByteSpan bytes);

// A file starting with "BM": uncompressed 1, 4, 8, 16, 24 or 32 bits a pixel, or bit
// fields of 16 or 32; core (12-byte) and longer headers.
bool DecodeBitmapToBgr(ByteSpan file, BgrRowsProvider provide, void* context);
bool DecodeBitmapToBgr(ByteSpan file, BgrImage& image);

// The entry an icon or cursor file shows as a picture: the largest, then the deepest.
struct IconEntry {
  ByteSpan image;       // a bitmap header with colour and mask bits, or a whole PNG file
  bool png = false;
  int hotspotX = 0;     // cursor files only
  int hotspotY = 0;
};
bool ChooseIconEntry(ByteSpan file, IconEntry& entry);

// The chosen entry of an icon or cursor file when it is a bitmap (not PNG), drawn over
// black: the mask leaves black where the colour bits are 0, an alpha channel blends.
bool DecodeIconToBgr(ByteSpan file, BgrRowsProvider provide, void* context);
bool DecodeIconToBgr(ByteSpan file, BgrImage& image);

// Run-length PCX of 8 bits in one plane (palette at the end, grey without one), 8 bits
// in three planes, or 1 bit (black and white).
bool DecodePcxToBgr(ByteSpan file, BgrRowsProvider provide, void* context);
bool DecodePcxToBgr(ByteSpan file, BgrImage& image);

// Width and height a PNG file's header claims, for a bound before the system decodes it.
bool PngSize(ByteSpan file, std::uint32_t& width, std::uint32_t& height);

// The largest image, each way, an icon or cursor file may hand the system whole.
constexpr std::uint32_t kMaxIconImageSide = 256;
// Whether a PNG image of an icon or cursor file claims a size within that: its
// header is read, the rows are not.
bool PngIconImageAllowed(ByteSpan file);
