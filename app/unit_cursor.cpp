#include "app/unit_cursor.h"

#include <cstring>

#include "decoders/picture_readers.h"

namespace {

// Cursor numbers 0 to 14 of a unit's cursor data; 0 keeps the class cursor.
constexpr WORD kSystemCursors[] = {0,     32512, 32515, 32513, 32514, 32651, 32650, 32648,
                                   32646, 32643, 32645, 32642, 32644, 32516, 32649};

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint16_t kCursorFileType = 2;
// Far above any real cursor image (256 x 256 at 32 bits with its mask is about 270 KB).
constexpr std::uint32_t kLargestImage = 1u << 20;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A bitmap image must hold its own header and a size the system will accept.
bool SaneBitmapImage(const std::uint8_t* image, std::uint32_t size) {
  ByteReader header(image, size);
  const std::uint32_t headerSize = header.ReadUint32();
  const std::int32_t width = header.ReadInt32();
  const std::int32_t height = header.ReadInt32();
  // The height counts the colour and the mask rows.
  return !header.Failed() && headerSize >= 40 && headerSize <= size && width > 0 &&
         static_cast<std::uint32_t>(width) <= kMaxIconImageSide && height > 0 &&
         static_cast<std::uint32_t>(height) <= 2 * kMaxIconImageSide;
}

}  // namespace

HCURSOR CursorFromCursorFile(ByteSpan file) {
  ByteReader reader(file);
  const std::uint16_t reserved = reader.ReadUint16();
  const std::uint16_t type = reader.ReadUint16();
  const std::uint16_t count = reader.ReadUint16();
  if (reader.Failed() || reserved != 0 || type != kCursorFileType || count == 0 || !reader.CanHold(count, kEntrySize))
    return nullptr;
  const int wanted = GetSystemMetrics(SM_CXCURSOR);
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = file.data + kDirectorySize + i * kEntrySize;
    if ((entry[0] == 0 ? 256 : entry[0]) == wanted) {
      chosen = i;
      break;
    }
  }
  ByteReader entry(file.data + kDirectorySize + chosen * kEntrySize, kEntrySize);
  entry.Skip(4);
  const std::uint16_t hotspotX = entry.ReadUint16();
  const std::uint16_t hotspotY = entry.ReadUint16();
  const std::uint32_t size = entry.ReadUint32();
  const std::uint32_t offset = entry.ReadUint32();
  if (entry.Failed() || offset > file.size || size > file.size - offset || size < sizeof kPngSignature ||
      size > kLargestImage)
    return nullptr;
  const std::uint8_t* image = file.data + offset;
  const bool png = std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0;
  // The system decodes a PNG image whole, whatever size its header claims.
  if (png ? !PngIconImageAllowed({image, size}) : !SaneBitmapImage(image, size)) return nullptr;
  // A cursor resource is the file's image behind its hot spot.
  std::vector<std::uint8_t> resource(4 + size);
  resource[0] = static_cast<std::uint8_t>(hotspotX);
  resource[1] = static_cast<std::uint8_t>(hotspotX >> 8);
  resource[2] = static_cast<std::uint8_t>(hotspotY);
  resource[3] = static_cast<std::uint8_t>(hotspotY >> 8);
  std::memcpy(resource.data() + 4, image, size);
  constexpr DWORD kResourceFormatVersion = 0x00030000;
  return static_cast<HCURSOR>(CreateIconFromResourceEx(resource.data(), static_cast<DWORD>(resource.size()), FALSE,
                                                       kResourceFormatVersion, 0, 0, LR_DEFAULTCOLOR));
}

UnitCursor MakeUnitCursor(const std::vector<std::uint8_t>& data) {
  if (data.empty()) return {};
  std::int32_t number = data[0];
  if (data.size() >= 4) number = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
  // -1: a cursor file follows the number; longer data is first tried as a file itself.
  if (number == -1) {
    if (data.size() <= 4) return {};
    HCURSOR cursor = CursorFromCursorFile({data.data() + 4, data.size() - 4});
    return {cursor, cursor != nullptr};
  }
  if (data.size() > 10) {
    if (HCURSOR cursor = CursorFromCursorFile({data.data(), data.size()})) return {cursor, true};
  }
  if (number < 0) return {};
  WORD systemId = 0;
  if (number < static_cast<std::int32_t>(sizeof kSystemCursors / sizeof kSystemCursors[0]))
    systemId = kSystemCursors[number];
  else
    for (WORD id : kSystemCursors)
      if (id != 0 && id == number) systemId = id;
  if (systemId == 0) return {};
  return {LoadCursorW(nullptr, MAKEINTRESOURCEW(systemId)), false};
}
