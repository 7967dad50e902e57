// Cursors from units' cursor data: system cursors by number and cursor files, whole
// and broken.
#include "app/unit_cursor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/stored_png.h"

namespace {

std::vector<std::uint8_t> CursorFile() {
  std::ifstream in(JICHUAN_CURSOR_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Dword(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)};
}

void PutDword(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The hot spot of a cursor made from the test file is (16, 16).
bool IsTheFilesCursor(HCURSOR cursor) {
  ICONINFO info = {};
  if (cursor == nullptr || !GetIconInfo(cursor, &info)) return false;
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  return !info.fIcon && info.xHotspot == 16 && info.yHotspot == 16;
}

HCURSOR System(WORD id) { return LoadCursorW(nullptr, MAKEINTRESOURCEW(id)); }

TEST(UnitCursor, NumbersNameSystemCursors) {
  struct Case {
    std::vector<std::uint8_t> data;
    HCURSOR expected;
  } cases[] = {
      {{}, nullptr},                     // no data: the class cursor
      {Dword(0), nullptr},               // 0: the class cursor
      {Dword(1), System(32512)},         // arrow
      {Dword(3), System(32513)},         // I-beam
      {Dword(14), System(32649)},        // hand
      {Dword(15), nullptr},              // past the table
      {Dword(32513), System(32513)},     // a system cursor id directly
      {Dword(32600), nullptr},           // no such id
      {Dword(-2), nullptr},
      {{3}, System(32513)},              // shorter than a dword: the first byte
      {{2, 0}, System(32515)},           // cross
      {Dword(-1), nullptr},              // a file announced, none follows
  };
  for (const Case& test : cases) {
    const UnitCursor cursor = MakeUnitCursor(test.data);
    EXPECT_EQ(cursor.cursor, test.expected) << testing::PrintToString(test.data);
    EXPECT_FALSE(cursor.owned);
  }
}

TEST(UnitCursor, CursorFilesAloneOrAfterMinusOne) {
  const std::vector<std::uint8_t> file = CursorFile();
  ASSERT_GT(file.size(), 10u);
  std::vector<std::uint8_t> announced = Dword(-1);
  announced.insert(announced.end(), file.begin(), file.end());
  for (const std::vector<std::uint8_t>& data : {file, announced}) {
    const UnitCursor cursor = MakeUnitCursor(data);
    EXPECT_TRUE(IsTheFilesCursor(cursor.cursor));
    EXPECT_TRUE(cursor.owned);
    if (cursor.owned) DestroyCursor(cursor.cursor);
  }
}

TEST(UnitCursor, EveryCutOfTheFileGivesNoCursor) {
  const std::vector<std::uint8_t> file = CursorFile();
  for (std::size_t length = 0; length < file.size(); ++length)
    EXPECT_EQ(CursorFromCursorFile({file.data(), length}), nullptr) << length;
}

TEST(UnitCursor, BrokenFilesGiveNoCursor) {
  const std::vector<std::uint8_t> file = CursorFile();
  constexpr std::size_t kEntry = 6;
  constexpr std::size_t kImage = 22;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int width;  // 2 or 4 bytes
  } cases[] = {
      {"reserved word", 0, 1, 2},
      {"icon, not cursor", 2, 1, 2},
      {"no entries", 4, 0, 2},
      {"more entries than bytes", 4, 0xFFFF, 2},
      {"image past the end", kEntry + 8, 0x7FFFFFFF, 4},
      {"image too large", kEntry + 8, 2u << 20, 4},
      {"offset past the end", kEntry + 12, 0xFFFFFFF0u, 4},
      {"header size 0", kImage, 0, 4},
      {"header size past the image", kImage, 4096, 4},
      {"width 0", kImage + 4, 0, 4},
      {"negative height", kImage + 8, 0xFFFFFFC0u, 4},
      {"absurd width", kImage + 4, 70000, 4},
  };
  for (const Case& test : cases) {
    std::vector<std::uint8_t> broken = file;
    if (test.width == 2) {
      broken[test.at] = static_cast<std::uint8_t>(test.value);
      broken[test.at + 1] = static_cast<std::uint8_t>(test.value >> 8);
    } else {
      PutDword(broken, test.at, test.value);
    }
    EXPECT_EQ(CursorFromCursorFile({broken.data(), broken.size()}), nullptr) << test.what;
    // Longer than 10 bytes but no file: the first dword is read as a number instead.
    const UnitCursor cursor = MakeUnitCursor(broken);
    EXPECT_FALSE(cursor.owned) << test.what;
  }
}

// PNG images are handed to the system whole: one larger than the largest cursor image
// (256 x 256) is refused before it is decoded, whatever its file's size.
TEST(UnitCursor, PngImagesAboveTheLargestCursorAreRefused) {
  const struct {
    std::uint32_t width, height;
    bool allowed;
  } cases[] = {
      {32, 32, true}, {256, 256, true}, {257, 16, false}, {16, 257, false}, {300, 300, false},
  };
  for (const auto& test : cases) {
    const std::vector<std::uint8_t> file =
        IconFileOfPng(2, test.width, test.height, MakeStoredPng(test.width, test.height, 255, 0, 0, 255));
    HCURSOR cursor = CursorFromCursorFile({file.data(), file.size()});
    if (test.allowed) {
      ICONINFO info = {};
      ASSERT_TRUE(cursor != nullptr && GetIconInfo(cursor, &info)) << test.width << " x " << test.height;
      if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
      if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
      EXPECT_FALSE(info.fIcon);
      EXPECT_EQ(info.xHotspot, test.width / 2);
      EXPECT_EQ(info.yHotspot, test.height / 2);
    } else {
      EXPECT_EQ(cursor, nullptr) << test.width << " x " << test.height;
    }
    if (cursor != nullptr) DestroyCursor(cursor);
  }
}

}  // namespace
