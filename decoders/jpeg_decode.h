#pragma once
// JPEG pictures to 24-bit blue-green-red rows, the pixel order of a device-independent
// bitmap. Portable: the Windows picture decoder hands in the bits of a DIB section, the
// tests and the benchmark a buffer of their own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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

// What a picture may claim before anything is allocated for it. No format read here
// packs more than 1024 pixels into a stored byte (JPEG needs at least a bit per 8 x 8
// block, a PCX run of 63 bytes takes two), so a header claiming more is hostile.
constexpr int kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{4096} * 4096;
constexpr std::uint64_t kMaxPixelsPerStoredByte = 1024;
inline bool PictureSizeAllowed(std::int64_t width, std::int64_t height, std::size_t storedBytes) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return pixels <= kMaxPicturePixels && pixels <= kMaxPixelsPerStoredByte * storedBytes;
}

// Whether the bytes start like a JPEG file.
bool LooksLikeJpeg(ByteSpan bytes);

// Decodes a JPEG file. The library's warnings (stray bytes before a marker, a cut-off
// scan, which it pads) leave a usable picture and pass; false when nothing usable is
// left: an error, a file that ends before its first rows, an arithmetic-coded or
// oversized one, one with a scan that holds no coded data or with more than 1000 scans.
// The rows may then hold part of a picture.
bool DecodeJpegToBgr(ByteSpan jpeg, BgrRowsProvider provide, void* context);

// Bytes that a resize leaves as they come: whoever fills them need not pay for zeros first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename First, typename... Rest>
  void construct(U* at, First&& first, Rest&&... rest) {
    ::new (static_cast<void*>(at)) U(static_cast<First&&>(first), static_cast<Rest&&>(rest)...);
  }
};

// A decoded picture in memory, rows top-down with DibStride(width) bytes each.
struct BgrImage {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> pixels;
};
// A provider that fills a BgrImage (the context), zeroed.
BgrRows ProvideBgrImageRows(void* context, int width, int height);
// False, and an empty image, when the picture cannot be decoded.
bool DecodeJpegToBgr(ByteSpan jpeg, BgrImage& image);
