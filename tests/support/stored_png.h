/*
 * MakeStoredPng lays out the filtered rows, wraps them in a zlib stream of stored blocks with an
 * Adler-32 trailer, then frames the signature and the IHDR, IDAT and IEND chunks through
 * AppendPngChunk. IconFileOfPng puts such a PNG behind a one-entry icon or cursor directory.
 */
#pragma once
// Whole PNG files of one colour built in memory: 8-bit RGBA rows whose image data sits
// in stored (uncompressed) deflate blocks, so no compressor is needed.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::uint32_t PngCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask 0u - (crc & 1u) is all ones only when the low bit is set, so the reflected
    // polynomial is XORed in just then.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void AppendPngChunk(std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& body) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(body.size()));
  // The CRC covers the chunk type and body but not the length, so it starts after the length is
  // written.
  const std::size_t start = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), body.begin(), body.end());
  AppendBigEndian32(out, PngCrc32(out.data() + start, out.size() - start));
}

inline std::vector<std::uint8_t> MakeStoredPng(std::uint32_t width, std::uint32_t height, std::uint8_t red,
                                               std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  std::vector<std::uint8_t> rows;
  // Each row is one filter byte plus four per pixel: 3 by 2 pixels give 13 * 2 = 26 bytes.
  rows.reserve((static_cast<std::size_t>(width) * 4 + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    for (std::uint32_t x = 0; x < width; ++x) rows.insert(rows.end(), {red, green, blue, alpha});
  }
  std::vector<std::uint8_t> compressed = {0x78, 0x01};
  std::size_t at = 0;
  // A do-while so that empty rows, from zero height, still get one final stored block of length
  // zero.
  do {
    // A stored block holds at most 65535 bytes, so 70000 bytes become 65535, then a final block of
    // 4465.
    const std::size_t length = rows.size() - at < 0xFFFF ? rows.size() - at : 0xFFFF;
    const bool last = at + length == rows.size();
    // Header byte 1 marks the final block; then LEN little-endian and its ones' complement NLEN.
    compressed.insert(compressed.end(), {static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(length),
                                         static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(~length),
                                         static_cast<std::uint8_t>(~length >> 8)});
    compressed.insert(compressed.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                      rows.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < rows.size());
  // Adler-32 over the uncompressed rows, appended big-endian after the deflate data.
  std::uint32_t sumA = 1, sumB = 0;
  for (std::uint8_t byte : rows) {
    sumA = (sumA + byte) % 65521;
    sumB = (sumB + sumA) % 65521;
  }
  AppendBigEndian32(compressed, sumB << 16 | sumA);

  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, width);
  AppendBigEndian32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendPngChunk(png, "IHDR", header);
  AppendPngChunk(png, "IDAT", compressed);
  AppendPngChunk(png, "IEND", {});
  return png;
}

// An icon (type 1) or cursor (type 2) file of that one image; a cursor's hot spot is
// its centre.
inline std::vector<std::uint8_t> IconFileOfPng(std::uint16_t type, std::uint32_t width, std::uint32_t height,
                                               const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> file = {0, 0, static_cast<std::uint8_t>(type), 0, 1, 0};
  // A cursor entry puts its hot spot in the planes and bit-count fields: 32 by 32 gives 16, 16.
  const std::uint16_t planesOrX = type == 2 ? static_cast<std::uint16_t>(width / 2) : 1;
  const std::uint16_t bitsOrY = type == 2 ? static_cast<std::uint16_t>(height / 2) : 32;
  // The image follows the 6-byte directory header and its one 16-byte entry.
  const std::uint32_t size = static_cast<std::uint32_t>(png.size()), offset = 22;
  file.insert(file.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height), 0, 0,
                           static_cast<std::uint8_t>(planesOrX), static_cast<std::uint8_t>(planesOrX >> 8),
                           static_cast<std::uint8_t>(bitsOrY), static_cast<std::uint8_t>(bitsOrY >> 8)});
  for (std::uint32_t value : {size, offset})
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
  file.insert(file.end(), png.begin(), png.end());
  return file;
}
