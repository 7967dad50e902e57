#include "app/picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <wincodec.h>

#include "decoders/jpeg_decode.h"
#include "base/picture_scaling.h"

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

struct SectionTarget {
  HBITMAP bitmap = nullptr;
};

BgrRows ProvideSectionRows(void* context, int width, int height) {
  auto& target = *static_cast<SectionTarget*>(context);
  void* bits = nullptr;
  target.bitmap = CreateBgrSection(width, height, &bits);
  if (target.bitmap == nullptr) return {};
  return {static_cast<std::uint8_t*>(bits), static_cast<std::ptrdiff_t>(DibStride(width))};
}

// Runs one of the portable readers into a DIB section.
HBITMAP DecodeIntoSection(ByteSpan bytes, bool (*decode)(ByteSpan, BgrRowsProvider, void*)) {
  SectionTarget target;
  if (decode(bytes, ProvideSectionRows, &target)) return target.bitmap;
  if (target.bitmap != nullptr) DeleteObject(target.bitmap);
  return nullptr;
}

// The imaging component's classes, spelled out so that nothing links against its
// library: a system without it still starts, and CoCreateInstance fails there.
constexpr CLSID kImagingFactoryClass = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr IID kImagingFactoryInterface = {
    0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
constexpr GUID kPremultipliedBgra = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

template <typename Interface>
struct ComReference {
  Interface* pointer = nullptr;
  ComReference() = default;
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  ~ComReference() {
    if (pointer != nullptr) pointer->Release();
  }
  Interface** Out() { return &pointer; }
  Interface* operator->() const { return pointer; }
};

struct ComApartment {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // S_FALSE (already initialised) must be balanced too; a thread in the other model
  // (RPC_E_CHANGED_MODE) can still use the factory.
  ~ComApartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// The first frame through the system's imaging component, premultiplied over black.
// The frame's size is checked against the limits before any row is made; rows are
// copied one at a time through a single row of 32-bit pixels.
HBITMAP DecodeWithImagingComponent(ByteSpan bytes, std::size_t storedBytes) {
  if (bytes.size > 0x7FFFFFFF) return nullptr;
  ComApartment apartment;
  ComReference<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kImagingFactoryClass, nullptr, CLSCTX_INPROC_SERVER, kImagingFactoryInterface,
                              reinterpret_cast<void**>(factory.Out()))))
    return nullptr;
  ComReference<IWICStream> stream;
  ComReference<IWICBitmapDecoder> decoder;
  ComReference<IWICBitmapFrameDecode> frame;
  ComReference<IWICFormatConverter> converter;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data), static_cast<DWORD>(bytes.size))) ||
      FAILED(factory->CreateDecoderFromStream(stream.pointer, nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())))
    return nullptr;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || !PictureSizeAllowed(width, height, storedBytes)) return nullptr;
  if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.pointer, kPremultipliedBgra, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;

  void* bits = nullptr;
  HBITMAP bitmap = CreateBgrSection(static_cast<int>(width), static_cast<int>(height), &bits);
  if (bitmap == nullptr) return nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  const std::size_t stride = DibStride(static_cast<int>(width));
  for (UINT y = 0; y < height; ++y) {
    const WICRect line = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
    if (FAILED(converter->CopyPixels(&line, width * 4, static_cast<UINT>(row.size()), row.data()))) {
      DeleteObject(bitmap);
      return nullptr;
    }
    std::uint8_t* out = static_cast<std::uint8_t*>(bits) + y * stride;
    for (UINT x = 0; x < width; ++x) std::memcpy(out + x * 3, row.data() + x * 4, 3);
  }
  return bitmap;
}

// A GIF claims its screen size in its first bytes; the system is not asked about a
// hostile one.
HBITMAP DecodeGif(ByteSpan bytes) {
  if (bytes.size < 10 || !PictureSizeAllowed(Word(bytes.data + 6), Word(bytes.data + 8), bytes.size)) return nullptr;
  return DecodeWithImagingComponent(bytes, bytes.size);
}

HBITMAP DecodeIcon(ByteSpan bytes) {
  IconEntry entry;
  if (!ChooseIconEntry(bytes, entry)) return nullptr;
  if (!entry.png) return DecodeIntoSection(bytes, DecodeIconToBgr);
  std::uint32_t width = 0, height = 0;
  if (!PngSize(entry.image, width, height) || !PictureSizeAllowed(width, height, bytes.size)) return nullptr;
  return DecodeWithImagingComponent(entry.image, bytes.size);
}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

HBITMAP DecodePicture(ByteSpan bytes) {
  switch (RecognisePicture(bytes)) {
    case PictureFormat::kJpeg:
      return DecodeIntoSection(bytes, DecodeJpegToBgr);
    case PictureFormat::kBitmap:
      return DecodeIntoSection(bytes, DecodeBitmapToBgr);
    case PictureFormat::kIcon:
      return DecodeIcon(bytes);
    case PictureFormat::kGif:
      return DecodeGif(bytes);
    case PictureFormat::kPcx:
      return DecodeIntoSection(bytes, DecodePcxToBgr);
    default:
      return nullptr;
  }
}

HBITMAP ScalePicture(HBITMAP picture, int width, int height) {
  BITMAP source = {};
  if (picture == nullptr || width <= 0 || height <= 0 || GetObjectW(picture, sizeof source, &source) == 0) return nullptr;
  const int sourceHeight = source.bmHeight < 0 ? -source.bmHeight : source.bmHeight;
  if (source.bmWidth <= 0 || sourceHeight <= 0) return nullptr;
  // The source's rows as 24-bit top-down DIB rows, whatever its own format.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.bmWidth;
  info.bmiHeader.biHeight = -sourceHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const std::size_t sourceStride = (static_cast<std::size_t>(source.bmWidth) * 3 + 3) & ~static_cast<std::size_t>(3);
  std::vector<std::uint8_t> rows(sourceStride * static_cast<std::size_t>(sourceHeight));
  HDC screen = GetDC(nullptr);
  const int copied = GetDIBits(screen, picture, 0, static_cast<UINT>(sourceHeight), rows.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (copied != sourceHeight) return nullptr;
  void* bits = nullptr;
  HBITMAP scaled = CreateBgrSection(width, height, &bits);
  if (scaled == nullptr) return nullptr;
  const std::size_t targetStride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
  ResamplePixels({rows.data(), source.bmWidth, sourceHeight, sourceStride},
                 {static_cast<std::uint8_t*>(bits), width, height, targetStride});
  GdiFlush();
  return scaled;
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
  // A PNG image has no bitmap header to take a size from: the system reads its own,
  // all of it, so a larger one than icons have is refused first.
  if (std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0) {
    if (!PngIconImageAllowed({image, size})) return nullptr;
    return CreateIconFromResourceEx(image, size, TRUE, kIconFormatVersion, 0, 0, LR_DEFAULTCOLOR);
  }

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
