#include "app/picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/jpeg_decode.h"

namespace {

std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// A 24-bit top-down DIB section; `bits` receives its first row.
HBITMAP CreateBgrSection(int width, int height, void** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (bitmap != nullptr && *bits == nullptr) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

struct JpegTarget {
  HBITMAP bitmap = nullptr;
};

BgrRows ProvideSectionRows(void* context, int width, int height) {
  auto& target = *static_cast<JpegTarget*>(context);
  void* bits = nullptr;
  target.bitmap = CreateBgrSection(width, height, &bits);
  if (target.bitmap == nullptr) return {};
  return {static_cast<std::uint8_t*>(bits), static_cast<std::ptrdiff_t>(DibStride(width))};
}

HBITMAP DecodeJpeg(ByteSpan bytes) {
  JpegTarget target;
  if (DecodeJpegToBgr(bytes, ProvideSectionRows, &target)) return target.bitmap;
  if (target.bitmap != nullptr) DeleteObject(target.bitmap);
  return nullptr;
}

// Uncompressed and bit-field bitmaps of 1 to 32 bits per pixel; the system converts
// them to 24 bits. Every size is checked against the file before the system reads it.
HBITMAP DecodeBitmap(ByteSpan bytes) {
  constexpr std::size_t kFileHeaderSize = 14;
  ByteReader reader(bytes);
  reader.Skip(10);
  const std::uint32_t bitsOffset = reader.ReadUint32();
  const std::uint32_t headerSize = reader.ReadUint32();
  const std::int32_t width = reader.ReadInt32();
  const std::int32_t height = reader.ReadInt32();
  const std::uint16_t planes = reader.ReadUint16();
  const std::uint16_t bitCount = reader.ReadUint16();
  const std::uint32_t compression = reader.ReadUint32();
  reader.Skip(12);
  const std::uint32_t coloursUsed = reader.ReadUint32();
  if (reader.Failed() || headerSize < sizeof(BITMAPINFOHEADER) || headerSize > bytes.size) return nullptr;
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return nullptr;
  const bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) return nullptr;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32))) return nullptr;

  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  if (stride * rows > 0x7FFFFFFF) return nullptr;
  std::uint64_t colours = paletted ? (coloursUsed != 0 ? coloursUsed : 1u << bitCount) : 0;
  if (colours > 256) return nullptr;
  // Bit-field masks sit right after the first 40 header bytes: after a 40-byte header,
  // or inside a larger one. The palette follows the whole header.
  const bool bitFields = compression == BI_BITFIELDS;
  const std::uint64_t masksAfterHeader = bitFields && headerSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const std::uint64_t infoSize = headerSize + masksAfterHeader + colours * 4;
  if (kFileHeaderSize + infoSize > bytes.size || bitsOffset < kFileHeaderSize + infoSize ||
      bitsOffset > bytes.size || stride * rows > bytes.size - bitsOffset)
    return nullptr;
  if (bitFields && headerSize + masksAfterHeader < sizeof(BITMAPINFOHEADER) + 12) return nullptr;

  // The classic header with its masks or palette, copied so that the system reads it aligned.
  const std::size_t tableSize = bitFields ? 12 : static_cast<std::size_t>(colours * 4);
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + tableSize);
  std::memcpy(info.data(), bytes.data + kFileHeaderSize, sizeof(BITMAPINFOHEADER));
  const std::size_t tableOffset = kFileHeaderSize + (bitFields ? sizeof(BITMAPINFOHEADER) : headerSize);
  std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), bytes.data + tableOffset, tableSize);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biSizeImage = 0;
  header->biClrUsed = static_cast<DWORD>(colours);

  void* bits = nullptr;
  HBITMAP bitmap = CreateBgrSection(width, static_cast<int>(rows), &bits);
  if (bitmap == nullptr) return nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  int copied = StretchDIBits(memory, 0, 0, width, static_cast<int>(rows), 0, 0, width, static_cast<int>(rows),
                             bytes.data + bitsOffset, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                             SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  if (copied == 0) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

PictureFormat RecognisePicture(ByteSpan bytes) {
  if (bytes.data == nullptr || bytes.size < 6) return PictureFormat::kNone;
  const std::uint8_t* b = bytes.data;
  if (b[0] == 0xFF && b[1] == 0xD8) return PictureFormat::kJpeg;
  if (b[0] == 'B' && b[1] == 'M') return PictureFormat::kBitmap;
  if (Word(b) == 0 && (Word(b + 2) == 1 || Word(b + 2) == 2) && Word(b + 4) != 0) return PictureFormat::kIcon;
  if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) return PictureFormat::kGif;
  // PCX: manufacturer 0x0A, version, encoding 1, bits per pixel.
  if (b[0] == 0x0A && b[2] == 1 && ((b[1] <= 5 && b[3] == 8) || (b[1] == 3 && b[3] == 1))) return PictureFormat::kPcx;
  return PictureFormat::kNone;
}

HBITMAP DecodePicture(ByteSpan bytes) {
  switch (RecognisePicture(bytes)) {
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes);
    case PictureFormat::kBitmap:
      return DecodeBitmap(bytes);
    default:
      return nullptr;
  }
}

HICON IconFromIconFile(ByteSpan file, int width) {
  constexpr std::size_t kDirectorySize = 6;
  constexpr std::size_t kEntrySize = 16;
  ByteReader reader(file);
  const std::uint16_t reserved = reader.ReadUint16();
  const std::uint16_t type = reader.ReadUint16();
  const std::uint16_t count = reader.ReadUint16();
  if (reader.Failed() || reserved != 0 || type != 1 || count == 0 || !reader.CanHold(count, kEntrySize))
    return nullptr;

  // Entries of 256 colours or more store 0 as their colour count and never match.
  std::size_t chosen = count - 1u;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = file.data + kDirectorySize + i * kEntrySize;
    if (entry[0] == width && entry[2] > 15) {
      chosen = i;
      break;
    }
  }
  ByteReader entry(file.data + kDirectorySize + chosen * kEntrySize, kEntrySize);
  entry.Skip(8);
  const std::uint32_t size = entry.ReadUint32();
  const std::uint32_t offset = entry.ReadUint32();
  if (offset > file.size || size > file.size - offset || size < 16) return nullptr;
  auto* image = const_cast<PBYTE>(file.data + offset);

  constexpr DWORD kIconFormatVersion = 0x00030000;
  // A PNG image has no bitmap header to take a size from: the system reads its own.
  if (std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0)
    return CreateIconFromResourceEx(image, size, TRUE, kIconFormatVersion, 0, 0, LR_DEFAULTCOLOR);

  // The size is the image's own: its header holds the height of colour and mask together.
  ByteReader header(image, size);
  header.Skip(4);
  const std::int32_t imageWidth = header.ReadInt32();
  const std::int32_t imageHeight = header.ReadInt32();
  header.Skip(2);
  const std::uint16_t bitCount = header.ReadUint16();
  HICON icon = CreateIconFromResourceEx(image, size, TRUE, kIconFormatVersion, imageWidth, imageHeight / 2,
                                        LR_DEFAULTCOLOR);
  if (icon == nullptr && bitCount != 16)
    icon = CreateIconFromResourceEx(image, size, TRUE, kIconFormatVersion, 0, 0, LR_DEFAULTCOLOR);
  return icon;
}
