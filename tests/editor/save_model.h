#pragma once
// The bag's layout and AddItems worked straight from the bytes, step by step as the
// workflow describes them (delete the counted records, then insert each selected row's
// 50 bytes at the anchor in ascending order), to check the editor's one-move version
// against. Its bytes come from the layout's written description, not from the editor.
#include <array>
#include <cstdint>
#include <string>

#include "tools/save_maker.h"

inline std::uint32_t ModelWord(const std::string& bytes, std::int64_t at) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    if (at + i < static_cast<std::int64_t>(bytes.size())) {
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + i)])) << (8 * i);
    }
  }
  return word;
}

// The zero after the fourth 05 00 00 00 "None", or -1.
inline std::int64_t ModelAnchor(const std::string& bytes) {
  static const std::string kMarker("\x05\x00\x00\x00None", 8);
  int markers = 0;
  for (std::size_t at = bytes.find(kMarker); at != std::string::npos; at = bytes.find(kMarker, at + 1)) {
    if (++markers == 4) return static_cast<std::int64_t>(at) + 8;
  }
  return -1;
}

inline std::int64_t ModelRecordCount(const std::string& bytes, std::int64_t anchor) {
  std::int64_t count = 0;
  while (anchor + 50 * count + 4 <= static_cast<std::int64_t>(bytes.size()) && ModelWord(bytes, anchor + 50 * count) == 0x900) {
    ++count;
  }
  return count;
}

// 00 | 09 00 00 00 | "BagItems" 00 | 0C 00 00 00 | "StrProperty" 00 | 0D 00, then 00 00,
// the row, 9 and the id.
inline std::string ModelInsertedBytes(int row) {
  std::string bytes("\x00\x09\x00\x00\x00" "BagItems\x00\x0C\x00\x00\x00" "StrProperty\x00\x0D\x00\x00\x00", 34);
  bytes += std::string(1, static_cast<char>(row)) + std::string(3, '\0');
  bytes += std::string("\x09\x00\x00\x00", 4) + kCatalogueIds[row];
  return bytes;
}

// The file ends inside the bag's last record (its ending zero is the byte after the bag).
inline bool ModelBagIsCut(const std::string& bytes) {
  std::int64_t anchor = ModelAnchor(bytes);
  return anchor >= 0 && static_cast<std::int64_t>(bytes.size()) <= anchor + 50 * ModelRecordCount(bytes, anchor);
}

// What AddItems leaves: unchanged without an anchor or with a cut bag.
inline std::string ModelAddItems(std::string bytes, const std::array<bool, 14>& selected) {
  std::int64_t anchor = ModelAnchor(bytes);
  if (anchor < 0 || ModelBagIsCut(bytes)) return bytes;
  std::int64_t records = ModelRecordCount(bytes, anchor);
  bytes.erase(static_cast<std::size_t>(anchor), static_cast<std::size_t>(50 * records));
  for (int row = 0; row < 14; ++row) {
    if (selected[row]) bytes.insert(static_cast<std::size_t>(anchor), ModelInsertedBytes(row));
  }
  return bytes;
}

inline std::array<bool, 14> Rows(std::initializer_list<int> rows) {
  std::array<bool, 14> selected{};
  for (int row : rows) selected[row] = true;
  return selected;
}
