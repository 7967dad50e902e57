// The program's windows as tools/describe.py builds them from resources/, unit by unit
// against the layout tables. The expected values are written out here by hand; nothing
// in this file is read from resources/.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "description/description.h"
#include "description/handler_table.h"
#include "description/property_blocks.h"
#include "tests/support/stored_blocks.h"

// The program's handlers, as the handler list names them; the test only compares their
// addresses with the slots the stream binds.
void OnItemsClicked() {}
void OnMainWindowCreated() {}
void OnOpenClicked() {}
void OnSaveClicked() {}
void OnHelpClicked() {}
void OnItemWindowCreated() {}
void OnAddItemsClicked() {}
void OnItemBackClicked() {}
void OnHelpWindowCreated() {}
void OnHelpBackClicked() {}
void OnItemWindowDestroyed() {}
void OnHelpWindowDestroyed() {}
void OnMainWindowClosing() {}
void OnMainWindowFilesDropped() {}
void OnBackupsClicked() {}
void OnBackupWindowCreated() {}
void OnRestoreClicked() {}
void OnBackupBackClicked() {}
void OnBackupWindowDestroyed() {}
void OnValueTyped() {}

namespace {

using Handler = void (*)();

// Window ids as the stream stores them. kMainWindow is the same id the frame test program passes
// to LoadStartWindow.
constexpr std::uint32_t kMainWindow = 0x52010001;
constexpr std::uint32_t kItemWindow = 0x52010012;
constexpr std::uint32_t kHelpWindow = 0x5201284F;
constexpr std::uint32_t kBackupWindow = 0x5201285F;
// Unit flag bits as compared below: visible is 1 and tab stop is 4, so a visible control reached
// by Tab has flags 5.
constexpr std::uint32_t kVisible = 1;
constexpr std::uint32_t kTabStop = 4;

// Packs red into the low byte, as a Windows COLORREF does. For example, Rgb(0, 0, 128) is 0x800000
// and Rgb(0, 255, 255) is 0xFFFF00.
constexpr std::uint32_t Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | green << 8 | blue << 16;
}

// Reads the built-in description once, on first use, and every test shares the result. A read
// error is recorded as a failure of whichever test came first. The later tests then fail on their
// own asserts when a window or unit is not found.
const std::vector<WindowRecord>& Windows() {
  static const std::vector<WindowRecord> windows = [] {
    std::vector<WindowRecord> read;
    const DescriptionError error = ReadWindowDescription({kWindowDescription, kWindowDescriptionLength}, read);
    EXPECT_FALSE(error.Failed()) << DescriptionFaultName(error.fault) << " at " << error.position;
    return read;
  }();
  return windows;
}

// Both misses give null: a window id that is absent, and a negative index from FindUnitIndex. Most
// callers assert on the pointer before using it.
const UnitRecord* FindUnit(std::uint32_t windowId, std::uint32_t unitId) {
  const WindowRecord* window = FindWindowRecord(Windows(), windowId);
  if (window == nullptr) return nullptr;
  const int index = FindUnitIndex(*window, unitId);
  return index < 0 ? nullptr : &window->units[static_cast<std::size_t>(index)];
}

// A unit's block read through its type's own table of stored fields.
DescriptionError DecodeStored(const UnitRecord& unit, StoredValues& values) {
  // A type with no stored-block table fails the test and returns a truncated fault at position 0.
  // The caller's ASSERT_FALSE on Failed() then stops that test as well.
  const PropertyBlockType* type = FindStoredBlockType(unit.typeId);
  if (type == nullptr) {
    ADD_FAILURE() << "type " << std::hex << unit.typeId << " has no stored block";
    return {DescriptionFault::kTruncated, 0};
  }
  return type->decode(PropertyBlockOf(unit), values);
}

const StoredValue& Stored(const StoredValues& values, const char* name) {
  // A missing field adds a failure and returns a default-built value, so the comparison that
  // follows still runs rather than dereferencing null.
  static const StoredValue kMissing;
  const StoredValue* value = FindStoredValue(values, name);
  if (value == nullptr) ADD_FAILURE() << "no stored field " << name;
  return value != nullptr ? *value : kMissing;
}

struct NamedHandler {
  Handler routine;
  const char* name;
};
// Maps handler addresses back to their names. Binding comparisons and failure messages then show
// names such as OnSaveClicked rather than addresses.
const NamedHandler kHandlerNames[] = {
    {OnItemsClicked, "OnItemsClicked"},           {OnMainWindowCreated, "OnMainWindowCreated"},
    {OnOpenClicked, "OnOpenClicked"},             {OnSaveClicked, "OnSaveClicked"},
    {OnHelpClicked, "OnHelpClicked"},             {OnItemWindowCreated, "OnItemWindowCreated"},
    {OnAddItemsClicked, "OnAddItemsClicked"},     {OnItemBackClicked, "OnItemBackClicked"},
    {OnHelpWindowCreated, "OnHelpWindowCreated"}, {OnHelpBackClicked, "OnHelpBackClicked"},
    {OnItemWindowDestroyed, "OnItemWindowDestroyed"}, {OnHelpWindowDestroyed, "OnHelpWindowDestroyed"},
    {OnMainWindowClosing, "OnMainWindowClosing"},
    {OnMainWindowFilesDropped, "OnMainWindowFilesDropped"}, {OnBackupsClicked, "OnBackupsClicked"},
    {OnBackupWindowCreated, "OnBackupWindowCreated"}, {OnRestoreClicked, "OnRestoreClicked"},
    {OnBackupBackClicked, "OnBackupBackClicked"}, {OnBackupWindowDestroyed, "OnBackupWindowDestroyed"},
    {OnValueTyped, "OnValueTyped"},
};

// Any address not in the list, including null, gives one fixed text. A binding to a routine
// outside the program therefore shows up as a mismatch against every expected name.
std::string NameOf(Handler routine) {
  for (const NamedHandler& named : kHandlerNames)
    if (named.routine == routine) return named.name;
  return "(not a handler of the program)";
}

using Bindings = std::vector<std::pair<std::uint32_t, std::string>>;

// The routines a unit's stored bindings name, by event index; unbound events left out.
Bindings BoundHandlers(const UnitRecord& unit) {
  // Builds (event index, name) pairs in the stored order of the unit's events, skipping entries
  // that hold kNoHandler.
  Bindings bound;
  for (const EventBinding& binding : unit.events) {
    if (binding.handlerOffset == kNoHandler) continue;
    // The stored value is a byte offset into the handler table. If kHandlerSlotSize were 8, offset
    // 24 would name slot 3, while offset 26, or a slot at or past kHandlerCount, would count as no
    // handler.
    const std::uint32_t slot = binding.handlerOffset / kHandlerSlotSize;
    const bool inTable = binding.handlerOffset % kHandlerSlotSize == 0 && slot < kHandlerCount;
    bound.emplace_back(binding.eventIndex, NameOf(inTable ? kHandlerTable[slot].routine : nullptr));
  }
  return bound;
}

// Width, height and component count of a baseline JPEG (its SOF0 segment); zeros when
// the bytes are not one.
struct JpegFrame {
  int width = 0;
  int height = 0;
  int components = 0;
};
// Walks the segments after the FF D8 start marker. Each segment is a marker pair, then a
// big-endian length that counts its own two bytes. The walk stops at a byte that is not FF, or
// when fewer than four bytes are left.
JpegFrame BaselineJpegFrame(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const std::uint8_t marker = bytes[at + 1];
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
    // SOF0 stores a precision byte after its length, then height and width as big-endian 16-bit
    // values, then the component count. So height is at +5, width at +7 and components at +9, and
    // the frame is returned width first.
    if (marker == 0xC0 && at + 10 <= bytes.size())
      return {bytes[at + 7] << 8 | bytes[at + 8], bytes[at + 5] << 8 | bytes[at + 6], bytes[at + 9]};
    // Any other frame type is not baseline; the scan starts without a frame.
    if ((marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
      return {};
    // Skips the marker pair plus the segment length. For example, an APP0 segment of length 16 at
    // offset 2 moves the walk to offset 20.
    at += 2 + length;
  }
  return {};
}

// Reads a little-endian 32-bit value. The top byte is widened before its shift, so a byte of 0x80
// or more never shifts into the sign bit of an int.
std::uint32_t Dword(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The label font of the layout tables; only the height differs between places.
constexpr char kLabelFace[] = "\xBB\xAA\xCE\xC4\xBF\xAC\xCC\xE5";  // 华文楷体
// A font description is exactly kFontDescriptionLength bytes. It holds five 32-bit words (height,
// width, escapement, orientation, weight) at offsets 0 to 19, eight single bytes from offset 20,
// and a 32-byte face name from offset 28.
void ExpectLabelFont(const std::vector<std::uint8_t>& font, std::int32_t height) {
  ASSERT_EQ(font.size(), kFontDescriptionLength);
  EXPECT_EQ(static_cast<std::int32_t>(Dword(&font[0])), height);
  EXPECT_EQ(Dword(&font[4]), 0u) << "width";
  EXPECT_EQ(Dword(&font[8]), 0u) << "escapement";
  EXPECT_EQ(Dword(&font[12]), 0u) << "orientation";
  EXPECT_EQ(Dword(&font[16]), 400u) << "weight";
  const std::uint8_t bytes[8] = {255, 0, 0, 134, 3, 2, 1, 2};  // italic ... pitch and family
  EXPECT_EQ(0, std::memcmp(&font[20], bytes, sizeof bytes)) << "italic to pitch and family";
  // The face is compared over all 32 bytes, so the stored name must be zero-padded to the end, not
  // just followed by one terminator.
  char face[32] = {};
  std::memcpy(face, kLabelFace, sizeof kLabelFace - 1);
  EXPECT_EQ(0, std::memcmp(&font[28], face, sizeof face)) << "face";
}

// --- the windows --------------------------------------------------------------------------

struct ExpectedWindow {
  std::uint32_t windowId;
  std::uint32_t ownUnitId;
  // Counts the window's own unit at index 0 together with its shortcuts and controls.
  std::size_t units;
  int width, height;
  const char* title;
  std::int32_t controlBox;
  std::int32_t clientDrag;
  std::int32_t pictureMode;
  // The size and component count of the background picture. All zeros would mean the stored bytes
  // are not a baseline JPEG.
  JpegFrame picture;
  bool hasIcon;
  std::vector<std::pair<std::uint32_t, Handler>> events;  // event index and its handler
};

// The item and help windows go back on their destroyed event (2), so that Esc does what
// back does while event 1, which a log-off query raises too, stays unbound.
const ExpectedWindow kWindows[] = {
    {kMainWindow, 0x06010000, 21, 579, 475, "\xF6\xAB\xB4\xA8\xD0\xDE\xB8\xC4\xC6\xF7", 1, 0, 3, {1024, 768, 3}, true,
     {{0, OnMainWindowCreated}, {1, OnMainWindowClosing}, {5, OnMainWindowFilesDropped}}},
    {kItemWindow, 0x06010011, 5, 552, 495, "\xF6\xAB\xB4\xA8\xD0\xDE\xB8\xC4\xC6\xF7", 0, 1, 1, {511, 469, 3}, false,
     {{0, OnItemWindowCreated}, {2, OnItemWindowDestroyed}}},
    {kHelpWindow, 0x0601284E, 3, 755, 511, "\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7", 0, 1, 3, {1024, 768, 3}, false,
     {{0, OnHelpWindowCreated}, {2, OnHelpWindowDestroyed}}},
    // 存档备份
    {kBackupWindow, 0x06012860, 4, 552, 495, "\xB4\xE6\xB5\xB5\xB1\xB8\xB7\xDD", 0, 1, 1, {511, 469, 3}, false,
     {{0, OnBackupWindowCreated}, {2, OnBackupWindowDestroyed}}},
};

// The stream must hold exactly these four windows in this order, not merely contain them.
TEST(ProgramLayout, WindowsInTableOrder) {
  ASSERT_EQ(Windows().size(), std::size(kWindows));
  for (std::size_t i = 0; i < std::size(kWindows); ++i) EXPECT_EQ(Windows()[i].windowId, kWindows[i].windowId);
}

TEST(ProgramLayout, EveryWindowsOwnUnit) {
  for (const ExpectedWindow& expected : kWindows) {
    SCOPED_TRACE(testing::Message() << std::hex << expected.windowId);
    const WindowRecord* window = FindWindowRecord(Windows(), expected.windowId);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->units.size(), expected.units);
    // The window's own unit is always the first entry of its list; EveryControlInListOrder indexes
    // the other units by position after it.
    const UnitRecord& unit = window->units[0];
    EXPECT_EQ(unit.unitId, expected.ownUnitId);
    EXPECT_EQ(unit.typeId, kWindowTypeId);
    EXPECT_EQ(unit.name, "");
    EXPECT_EQ(unit.left, 50);
    EXPECT_EQ(unit.top, 50);
    EXPECT_EQ(unit.width, expected.width);
    EXPECT_EQ(unit.height, expected.height);
    EXPECT_EQ(unit.flags, kVisible);
    EXPECT_EQ(unit.focusOrder, 0u);
    Bindings events;
    // Expected handlers are turned into names the same way stored ones are. Both sides then
    // compare as ordered (index, name) lists, so a missing, extra or reordered binding fails.
    for (const auto& [index, handler] : expected.events) events.emplace_back(index, NameOf(handler));
    EXPECT_EQ(BoundHandlers(unit), events);

    StoredValues properties;
    ASSERT_FALSE(DecodeStored(unit, properties).Failed());
    EXPECT_EQ(Stored(properties, "Title").text, expected.title);
    EXPECT_EQ(Stored(properties, "BorderStyle").number, 2);
    EXPECT_EQ(Stored(properties, "ControlBox").number, expected.controlBox);
    EXPECT_EQ(Stored(properties, "MaxButton").number, 0);
    EXPECT_EQ(Stored(properties, "MinButton").number, 0);
    EXPECT_EQ(Stored(properties, "StartPosition").number, 1);
    EXPECT_EQ(Stored(properties, "Movable").number, 1);
    EXPECT_EQ(Stored(properties, "TaskbarButton").number, 1);
    EXPECT_EQ(Stored(properties, "AlwaysOnTop").number, 0);
    EXPECT_EQ(Stored(properties, "Shape").number, 0);
    EXPECT_EQ(Stored(properties, "ClientDrag").number, expected.clientDrag);
    EXPECT_EQ(Stored(properties, "PictureMode").number, expected.pictureMode);
    EXPECT_EQ(Stored(properties, "BackColor").number, kDefaultColour);
    EXPECT_TRUE(Stored(properties, "Sound").bytes.empty());
    EXPECT_EQ(Stored(properties, "ClassName").text, "");
    // The rest keep their defaults.
    EXPECT_EQ(Stored(properties, "SoundMode").number, 0);
    EXPECT_EQ(Stored(properties, "EnterMovesFocus").number, 0);
    EXPECT_EQ(Stored(properties, "EscCloses").number, 1);
    EXPECT_EQ(Stored(properties, "F1Help").number, 0);
    EXPECT_EQ(Stored(properties, "HelpContext").number, 0);
    EXPECT_EQ(Stored(properties, "HelpFile").text, "");
    EXPECT_EQ(Stored(properties, "Property30").number, 0);
    // Only the picture's frame is compared, not its bytes, so a re-encoded picture of the same
    // size and components still passes.
    const JpegFrame picture = BaselineJpegFrame(Stored(properties, "Picture").bytes);
    EXPECT_EQ(picture.width, expected.picture.width);
    EXPECT_EQ(picture.height, expected.picture.height);
    EXPECT_EQ(picture.components, expected.picture.components);
    EXPECT_EQ(!Stored(properties, "Icon").bytes.empty(), expected.hasIcon);
  }
}

// One entry, 256 x 256 (stored as 0), 32 bits per pixel, the image as PNG data.
TEST(ProgramLayout, MainWindowIconIsOneLargePngEntry) {
  StoredValues properties;
  ASSERT_FALSE(DecodeStored(*FindUnit(kMainWindow, 0), properties).Failed());
  const std::vector<std::uint8_t>& icon = Stored(properties, "Icon").bytes;
  // Six header bytes and one 16-byte directory entry must be present before any entry field is
  // read.
  ASSERT_GE(icon.size(), 6u + 16u);
  EXPECT_EQ(icon[0] | icon[1] << 8, 0);
  EXPECT_EQ(icon[2] | icon[3] << 8, 1) << "icon file";
  ASSERT_EQ(icon[4] | icon[5] << 8, 1) << "entries";
  EXPECT_EQ(icon[6], 0) << "width 256";
  EXPECT_EQ(icon[7], 0) << "height 256";
  EXPECT_EQ(icon[12] | icon[13] << 8, 32) << "bits per pixel";
  // The first entry starts at byte 6, so its image size is at 14 and its offset at 18. The sum is
  // widened to 64 bits so that a huge offset cannot wrap around the bounds check.
  const std::uint32_t size = Dword(&icon[14]);
  const std::uint32_t offset = Dword(&icon[18]);
  ASSERT_LE(static_cast<std::uint64_t>(offset) + size, icon.size());
  ASSERT_GE(size, 8u);
  // The entry's image must begin with the eight-byte PNG signature.
  EXPECT_EQ(0, std::memcmp(&icon[offset], "\x89PNG\r\n\x1A\n", 8));
}

// --- the controls --------------------------------------------------------------------------

struct ExpectedControl {
  std::uint32_t windowId;
  std::size_t listIndex;
  std::uint32_t unitId;
  const char* name;
  std::uint32_t typeId;
  std::int32_t left, top, width, height;
  std::uint32_t flags;
  Handler clicked;  // event 0, or null for no binding at all
  const char* remark = "";  // a button's name for screen readers
};

// Controls by their position in their window's unit list, which follows no id order. In the main
// window, positions 1 to 3 hold the shortcut items, so its controls start at 4. A null handler
// means the control must have no bindings at all.
const ExpectedControl kControls[] = {
    {kMainWindow, 4, 0x1601285A, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "5", kPicBtnTypeId, 368, 288, 72, 40, kVisible | kTabStop, OnBackupsClicked, "\xB1\xB8\xB7\xDD"},  // 备份
    {kItemWindow, 1, 0x16012865, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "1", kTransLabelTypeId, 16, 400, 384, 72, kVisible, nullptr},
    {kBackupWindow, 1, 0x16012863, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "2", kPicBtnTypeId, 424, 8, 72, 40, kVisible | kTabStop, OnBackupBackClicked, "\xB7\xB5\xBB\xD8"},  // 返回
    {kBackupWindow, 2, 0x16012862, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "1", kPicBtnTypeId, 424, 344, 72, 40, kVisible | kTabStop, OnRestoreClicked, "\xBB\xD6\xB8\xB4"},  // 恢复
    {kBackupWindow, 3, 0x16012861, "\xC1\xD0\xB1\xED\xBF\xF2" "1", kListBoxTypeId, 16, 8, 392, 448, kVisible | kTabStop, nullptr},
    {kMainWindow, 5, 0x1601284C, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "4", kPicBtnTypeId, 480, 288, 72, 40, kVisible | kTabStop, OnHelpClicked, "\xB0\xEF\xD6\xFA"},  // 帮助
    {kMainWindow, 6, 0x1601284B, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "6", kTransLabelTypeId, 136, 328, 144, 48, kVisible, nullptr},
    {kMainWindow, 7, 0x16010018, "\xCD\xA8\xD3\xC3\xB6\xD4\xBB\xB0\xBF\xF2" "1", kCommonDlgTypeId, 472, 96, 26, 26, 0, nullptr},
    {kMainWindow, 8, 0x16010010, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "3", kPicBtnTypeId, 24, 272, 80, 80, kVisible | kTabStop, OnItemsClicked, "\xCE\xEF\xC6\xB7"},  // 物品
    {kMainWindow, 9, 0x1601000F, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "1", kPicBtnTypeId, 472, 8, 72, 40, kVisible | kTabStop, OnSaveClicked, "\xB1\xA3\xB4\xE6"},  // 保存
    {kMainWindow, 10, 0x1601000E, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "2", kPicBtnTypeId, 360, 8, 72, 40, kVisible | kTabStop, OnOpenClicked, "\xB4\xF2\xBF\xAA"},  // 打开
    {kMainWindow, 11, 0x1601000D, "\xB1\xE0\xBC\xAD\xBF\xF2" "5", kEditBoxTypeId, 128, 24, 80, 32, kVisible | kTabStop, OnValueTyped},
    {kMainWindow, 12, 0x16010009, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "5", kTransLabelTypeId, 16, 160, 96, 32, kVisible, nullptr},
    {kMainWindow, 13, 0x1601000A, "\xB1\xE0\xBC\xAD\xBF\xF2" "4", kEditBoxTypeId, 128, 216, 80, 32, kVisible | kTabStop, OnValueTyped},
    {kMainWindow, 14, 0x16010007, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "4", kTransLabelTypeId, 16, 216, 96, 32, kVisible, nullptr},
    {kMainWindow, 15, 0x16010008, "\xB1\xE0\xBC\xAD\xBF\xF2" "3", kEditBoxTypeId, 128, 160, 80, 32, kVisible | kTabStop, OnValueTyped},
    {kMainWindow, 16, 0x16010006, "\xB1\xE0\xBC\xAD\xBF\xF2" "2", kEditBoxTypeId, 128, 112, 80, 32, kVisible | kTabStop, OnValueTyped},
    {kMainWindow, 17, 0x16010005, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "3", kTransLabelTypeId, 16, 112, 88, 32, kVisible, nullptr},
    {kMainWindow, 18, 0x16010004, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "2", kTransLabelTypeId, 16, 72, 88, 32, kVisible, nullptr},
    {kMainWindow, 19, 0x16010003, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "1", kTransLabelTypeId, 48, 24, 48, 32, kVisible, nullptr},
    {kMainWindow, 20, 0x16010002, "\xB1\xE0\xBC\xAD\xBF\xF2" "1", kEditBoxTypeId, 128, 72, 80, 32, kVisible | kTabStop, OnValueTyped},
    {kItemWindow, 2, 0x1601283C, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "2", kPicBtnTypeId, 424, 8, 72, 40, kVisible | kTabStop, OnItemBackClicked, "\xB7\xB5\xBB\xD8"},  // 返回
    {kItemWindow, 3, 0x16010015, "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5" "1", kPicBtnTypeId, 416, 344, 96, 64, kVisible | kTabStop, OnAddItemsClicked, "\xBC\xD3\xC8\xEB\xCE\xEF\xC6\xB7"},  // 加入物品
    {kItemWindow, 4, 0x16010014, "\xC1\xD0\xB1\xED\xBF\xF2" "1", kListBoxTypeId, 16, 8, 280, 384, kVisible | kTabStop, nullptr},
    {kHelpWindow, 1, 0x16012857, "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5" "1", kSuperBtnTypeId, 344, 392, 96, 46, kVisible | kTabStop, OnHelpBackClicked, "\xB7\xB5\xBB\xD8"},  // 返回
    {kHelpWindow, 2, 0x16012850, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "1", kTransLabelTypeId, 48, 40, 656, 344, kVisible, nullptr},
};

// Every function is reached by Tab in reading order: the money, the four levels, then the
// buttons left to right and top to bottom; in the item and backups windows the list, the
// button that acts on it, then back. Controls left out have no focus order.
struct FocusOrder {
  std::uint32_t windowId;
  std::uint32_t unitId;
  std::uint32_t order;
};
// Ten Tab stops in the main window and three each in the item and backup windows. Labels and the
// common dialog are absent, so their order must be zero.
const FocusOrder kFocusOrders[] = {
    {kMainWindow, 0x1601000D, 1},  {kMainWindow, 0x16010002, 2}, {kMainWindow, 0x16010006, 3},
    {kMainWindow, 0x16010008, 4},  {kMainWindow, 0x1601000A, 5}, {kMainWindow, 0x1601000E, 6},
    {kMainWindow, 0x1601000F, 7},  {kMainWindow, 0x16010010, 8}, {kMainWindow, 0x1601285A, 9},
    {kMainWindow, 0x1601284C, 10}, {kItemWindow, 0x16010014, 1}, {kItemWindow, 0x16010015, 2},
    {kItemWindow, 0x1601283C, 3},  {kBackupWindow, 0x16012861, 1}, {kBackupWindow, 0x16012862, 2},
    {kBackupWindow, 0x16012863, 3},
};

// Returns zero, the order of a unit reached by no Tab stop, for any pair not in the table.
std::uint32_t ExpectedFocusOrder(std::uint32_t windowId, std::uint32_t unitId) {
  for (const FocusOrder& row : kFocusOrders)
    if (row.windowId == windowId && row.unitId == unitId) return row.order;
  return 0;
}

TEST(ProgramLayout, EveryControlInListOrder) {
  for (const ExpectedControl& expected : kControls) {
    // The window id is printed in hex, then std::dec switches back so the list index reads in
    // decimal.
    SCOPED_TRACE(testing::Message() << std::hex << expected.windowId << " unit " << std::dec << expected.listIndex);
    const WindowRecord* window = FindWindowRecord(Windows(), expected.windowId);
    ASSERT_NE(window, nullptr);
    ASSERT_LT(expected.listIndex, window->units.size());
    const UnitRecord& unit = window->units[expected.listIndex];
    EXPECT_EQ(unit.unitId, expected.unitId);
    EXPECT_EQ(unit.name, expected.name);
    EXPECT_EQ(unit.typeId, expected.typeId);
    EXPECT_EQ(unit.left, expected.left);
    EXPECT_EQ(unit.top, expected.top);
    EXPECT_EQ(unit.width, expected.width);
    EXPECT_EQ(unit.height, expected.height);
    EXPECT_EQ(unit.flags, expected.flags);
    // Focus order is looked up by unit id, so a control added to kControls without a row in
    // kFocusOrders must have order zero.
    EXPECT_EQ(unit.focusOrder, ExpectedFocusOrder(expected.windowId, expected.unitId));
    EXPECT_EQ(unit.parentUnitId, 0u);
    EXPECT_EQ(unit.copyLink, 0u);
    EXPECT_EQ(unit.tag, "");
    EXPECT_EQ(unit.remark, expected.remark);
    EXPECT_EQ(unit.cursorData, std::vector<std::uint8_t>(4, 0)) << "no cursor of its own";
    Bindings bindings;
    // Only event 0 is ever expected. BoundHandlers drops unbound events, so both sides list just
    // the bound ones.
    if (expected.clicked != nullptr) bindings.emplace_back(0, NameOf(expected.clicked));
    EXPECT_EQ(BoundHandlers(unit), bindings);
  }
}

struct ExpectedLabel {
  std::uint32_t windowId;
  std::uint32_t unitId;
  const char* caption;
  std::int32_t effect;
  std::uint32_t textColor;
  std::int32_t wordWrap;
  std::int32_t fontHeight;
};

// The main window's labels use height -19; the help text uses -21 and is the only label that
// wraps.
const ExpectedLabel kLabels[] = {
    {kMainWindow, 0x16010003, "\xBD\xF0\xC7\xAE\xA3\xBA", 1, Rgb(128, 128, 128), 0, -19},  // 金钱：
    {kMainWindow, 0x16010004, "\xD4\xC6\xB7\xB2\xB5\xC8\xBC\xB6\xA3\xBA", 1, Rgb(128, 128, 128), 0, -19},  // 云凡等级：
    {kMainWindow, 0x16010005, "\xD3\xEA\xC8\xE1\xB5\xC8\xBC\xB6\xA3\xBA", 1, Rgb(128, 128, 128), 0, -19},  // 雨柔等级：
    {kMainWindow, 0x16010009, "\xD0\xA1\xC2\xF9\xB5\xC8\xBC\xB6\xA3\xBA", 1, Rgb(128, 128, 128), 0, -19},  // 小蛮等级：
    {kMainWindow, 0x16010007, "\xC1\xFA\xD3\xC4\xB5\xC8\xBC\xB6\xA3\xBA", 1, Rgb(128, 128, 128), 0, -19},  // 龙幽等级：
    {kMainWindow, 0x1601284B, "\xD7\xF7\xD5\xDF\xA3\xBAtidewren", 1, Rgb(0, 0, 0), 0, -19},  // 作者：tidewren
    {kHelpWindow, 0x16012850, "", 0, Rgb(0, 0, 0), 1, -21},
};

// Labels are found by unit id rather than list position, and each block is decoded through its own
// type's table.
TEST(ProgramLayout, Labels) {
  for (const ExpectedLabel& expected : kLabels) {
    SCOPED_TRACE(testing::Message() << std::hex << expected.unitId);
    const UnitRecord* unit = FindUnit(expected.windowId, expected.unitId);
    ASSERT_NE(unit, nullptr);
    StoredValues properties;
    ASSERT_FALSE(DecodeStored(*unit, properties).Failed());
    EXPECT_EQ(Stored(properties, "Caption").text, expected.caption);
    EXPECT_EQ(Stored(properties, "Effect").number, expected.effect);
    EXPECT_EQ(Stored(properties, "TextColor").number, expected.textColor);
    // Every label has the same alignment fields, so only caption, effect, colour, wrapping and
    // font height vary.
    EXPECT_EQ(Stored(properties, "HAlign").number, 0);
    EXPECT_EQ(Stored(properties, "VAlign").number, 1);
    EXPECT_EQ(Stored(properties, "WordWrap").number, expected.wordWrap);
    ExpectLabelFont(Stored(properties, "Font").bytes, expected.fontHeight);
  }
}

struct ExpectedPictureButton {
  std::uint32_t windowId;
  std::uint32_t unitId;
  int width, height;
};

// Each size equals the unit's own width and height in kControls, so both stored pictures match
// their button's size.
const ExpectedPictureButton kPictureButtons[] = {
    {kMainWindow, 0x1601284C, 72, 40}, {kMainWindow, 0x16010010, 80, 80}, {kMainWindow, 0x1601000F, 72, 40},
    {kMainWindow, 0x1601000E, 72, 40}, {kItemWindow, 0x1601283C, 72, 40}, {kItemWindow, 0x16010015, 96, 64},
    {kMainWindow, 0x1601285A, 72, 40}, {kBackupWindow, 0x16012863, 72, 40}, {kBackupWindow, 0x16012862, 72, 40},
};

// Ctrl+O, Ctrl+S and F1 run what the buttons run, from shortcuts that put no menu bar over
// the layout.
TEST(ProgramLayout, MainWindowShortcutsAlone) {
  struct Shortcut {
    std::size_t listIndex;
    std::uint32_t keys;
    Handler handler;
  };
  // The low word is the key code: 0x4F for O, 0x53 for S, and 0x70 for F1. The two Ctrl shortcuts
  // add 0x20000 above it.
  const Shortcut kShortcuts[] = {{1, 0x2004F, OnOpenClicked}, {2, 0x20053, OnSaveClicked}, {3, 0x70, OnHelpClicked}};
  const WindowRecord* window = FindWindowRecord(Windows(), kMainWindow);
  ASSERT_NE(window, nullptr);
  for (const Shortcut& expected : kShortcuts) {
    // These positions sit between the window's own unit and its first control. IsMenuItem must
    // hold before menuItem is read.
    const UnitRecord& unit = window->units[expected.listIndex];
    ASSERT_TRUE(unit.IsMenuItem()) << expected.listIndex;
    EXPECT_EQ(unit.menuItem.flags, kMenuItemShortcutOnly);
    EXPECT_EQ(unit.menuItem.words[0], 0u);
    EXPECT_EQ(unit.menuItem.words[1], expected.keys);
    // The handler offset is turned into a slot the same way as an event binding's, and the slot
    // must lie inside the table.
    const std::uint32_t slot = unit.menuItem.handlerOffset / kHandlerSlotSize;
    ASSERT_LT(slot, kHandlerCount);
    EXPECT_EQ(NameOf(kHandlerTable[slot].routine), NameOf(expected.handler));
  }
}

// The normal and hover pictures must both be baseline JPEGs of the button's size; the pressed and
// disabled pictures must be empty.
TEST(ProgramLayout, PictureButtons) {
  for (const ExpectedPictureButton& expected : kPictureButtons) {
    SCOPED_TRACE(testing::Message() << std::hex << expected.unitId);
    const UnitRecord* unit = FindUnit(expected.windowId, expected.unitId);
    ASSERT_NE(unit, nullptr);
    StoredValues properties;
    ASSERT_FALSE(DecodeStored(*unit, properties).Failed());
    EXPECT_EQ(Stored(properties, "ButtonType").number, 0);
    EXPECT_EQ(Stored(properties, "IsDown").number, 0);
    EXPECT_EQ(Stored(properties, "TransparentColor").number, kDefaultColour);
    // Pointers let one loop check both pictures without copying their bytes.
    for (const std::vector<std::uint8_t>* picture : {&Stored(properties, "PicNormal").bytes, &Stored(properties, "PicHover").bytes}) {
      const JpegFrame frame = BaselineJpegFrame(*picture);
      EXPECT_EQ(frame.width, expected.width);
      EXPECT_EQ(frame.height, expected.height);
    }
    EXPECT_TRUE(Stored(properties, "PicPressed").bytes.empty());
    EXPECT_TRUE(Stored(properties, "PicDisabled").bytes.empty());
  }
}

// The edit boxes and the common dialog keep every default: their blocks are empty.
TEST(ProgramLayout, EditBoxesAndDialogStoreEmptyBlocks) {
  // Five edit boxes and the common dialog on the main window; none of them is decoded, because an
  // empty block already means every default.
  for (std::uint32_t unitId : {0x1601000Du, 0x1601000Au, 0x16010008u, 0x16010006u, 0x16010002u, 0x16010018u}) {
    const UnitRecord* unit = FindUnit(kMainWindow, unitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->propertyBlock.empty()) << std::hex << unitId;
  }
}

// The rows expected in the item list, in stored order; the count is asserted before they are
// compared.
const char* const kItemRows[] = {
    "\xCC\xC6\xD3\xEA\xC8\xE1\xD7\xA8\xD3\xC3\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA6\xC1\xA6" "2\xB3\xC9\xA3\xA9",  // 唐雨柔专用（提升功力2成）
    "\xD0\xA1\xC2\xF9\xD7\xA8\xD3\xC3\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA5\xBB\xF7\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 小蛮专用法宝（攻击提升2成）
    "\xCD\xAD\xB6\xA4\xD6\xB8\xBB\xB7\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA5\xBB\xF7\xCF\xC9\xB9\xA5" "60\xA3\xA9",  // 铜钉指环（提升攻击仙攻60）
    "\xF2\xD4\xC1\xDB\xC5\xFB\xB7\xE7\xA3\xA8" "238\xB7\xC0\xD3\xF9  \xCA\xF4\xD0\xD4\xCB\xAE\xA3\xA9",  // 蛟鳞披风（238防御  属性水）
    "\xC4\xA7\xCA\xDE\xC6\xA4\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "94  \xCF\xC9\xB7\xC0" "266\xA3\xA9\xD2\xF5",  // 魔兽皮袄（防御94  仙防266）阴
    "\xC4\xA7\xCA\xDE\xC6\xA4\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "217 \xCF\xC9\xB7\xC0" "195\xA3\xA9\xD2\xF5",  // 魔兽皮袄（防御217 仙防195）阴
    "\xBD\xAA\xD4\xC6\xB7\xB2\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA6\xC1\xA6\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 姜云凡法宝（功力提升2成）
    "\xC1\xFA\xD3\xC4\xD7\xA8\xD3\xC3\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA6\xC1\xA6\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 龙幽专用法宝（功力提升2成）
    "\xBA\xFC\xF4\xC3\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "77\xA3\xAC\xCF\xC9\xB7\xC0" "220\xA3\xA9",  // 狐裘袄（防御77，仙防220）
    "\xC1\xFA\xD3\xC4\xB7\xBD\xCC\xEC\xEA\xAA\xA3\xA8\xCA\xF4\xD0\xD4\xD1\xF4  \xB9\xA5\xBB\xF7" "75\xA3\xA9",  // 龙幽方天戟（属性阳  攻击75）
    "\xD0\xA1\xC2\xF9\xCC\xD9\xBB\xB7\xA3\xA8\xB9\xA5\xBB\xF7" "40\xA3\xAC\xCF\xC9\xB9\xA5" "108  \xCA\xF4\xD0\xD4\xCD\xC1\xA3\xA9",  // 小蛮藤环（攻击40，仙攻108  属性土）
    "\xB8\xD6\xCC\xE5\xB1\xA6\xD6\xE9\xA3\xA8\xB7\xC0\xD3\xF9" "20%\xA3\xAC\xCF\xC9\xB7\xC0" "30%\xA3\xA9",  // 钢体宝珠（防御20%，仙防30%）
    "\xD4\xC6\xB7\xB2\xCE\xDA\xBD\xF0\xBD\xA3 \xA3\xA8\xB9\xA5\xBB\xF7" "86  \xCF\xC9\xB9\xA5" "36\xA3\xA9",  // 云凡乌金剑 （攻击86  仙攻36）
    "\xCC\xC6\xD3\xEA\xC8\xE1\xB1\xCC\xD3\xA8\xC1\xE9\xCA\xAF\xC9\xA1\xA3\xA8\xB9\xA5\xBB\xF7" "18  \xCF\xC9\xB9\xA5" "228\xA3\xA9",  // 唐雨柔碧莹灵石伞（攻击18  仙攻228）
};

TEST(ProgramLayout, ItemList) {
  const UnitRecord* unit = FindUnit(kItemWindow, 0x16010014);
  ASSERT_NE(unit, nullptr);
  ASSERT_GE(unit->propertyBlock.size(), 4u);
  // The version is read straight from the first four bytes before decoding, so a change of block
  // version fails even if the decoder accepts it.
  EXPECT_EQ(Dword(unit->propertyBlock.data()), 3u) << "block version";
  StoredValues properties;
  ASSERT_FALSE(DecodeStored(*unit, properties).Failed());
  EXPECT_EQ(Stored(properties, "Border").number, 1);
  EXPECT_EQ(Stored(properties, "Sorted").number, 0);
  EXPECT_EQ(Stored(properties, "MultiColumn").number, 0);
  EXPECT_EQ(Stored(properties, "RowSpacing").number, 8);
  EXPECT_EQ(Stored(properties, "TextColor").number, Rgb(0, 255, 255));
  EXPECT_EQ(Stored(properties, "BackColor").number, Rgb(0, 0, 128));
  EXPECT_EQ(Stored(properties, "ExtendedSelect").number, 1);
  EXPECT_EQ(Stored(properties, "CurrentIndex").number, -1);
  ExpectLabelFont(Stored(properties, "Font").bytes, -16);
  EXPECT_TRUE(Stored(properties, "ItemData").bytes.empty());
  EXPECT_EQ(Stored(properties, "DataSource").text, "");
  EXPECT_EQ(Stored(properties, "DataColumn").text, "");
  EXPECT_EQ(Stored(properties, "Property21").number, 0);
  // The row count is asserted first, so the indexed comparison below never reads past the stored
  // rows.
  ASSERT_EQ(Stored(properties, "Items").rows.size(), std::size(kItemRows));
  for (std::size_t row = 0; row < std::size(kItemRows); ++row) EXPECT_EQ(Stored(properties, "Items").rows[row], kItemRows[row]) << "row " << row;
}

TEST(ProgramLayout, HelpBackSuperButton) {
  const UnitRecord* unit = FindUnit(kHelpWindow, 0x16012857);
  ASSERT_NE(unit, nullptr);
  ASSERT_GE(unit->propertyBlock.size(), 4u);
  // The super button's block is version 2. The version is checked the same way as the list's,
  // before the fields are decoded.
  EXPECT_EQ(Dword(unit->propertyBlock.data()), 2u) << "block version";
  StoredValues properties;
  ASSERT_FALSE(DecodeStored(*unit, properties).Failed());
  const std::int64_t flags[] = {Stored(properties, "BtnStyle").number, Stored(properties, "CheckBox").number,  Stored(properties, "Checked").number,
                                Stored(properties, "AlignStyle").number, Stored(properties, "PressStyle").number, Stored(properties, "DrawBorder").number,
                                Stored(properties, "DrawFocus").number, Stored(properties, "DefaultColor").number, Stored(properties, "StandardSound").number,
                                Stored(properties, "DefaultStyle").number};
  // Only DrawBorder, at index 5, and DefaultColor, at index 7, are set. A failure message names
  // the field by its index in this array.
  const std::int64_t expectedFlags[] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], expectedFlags[i]) << "field " << i;
  EXPECT_EQ(Stored(properties, "TransColorOut").number, kDefaultColour);
  EXPECT_EQ(Stored(properties, "TransColorIn").number, kDefaultColour);
  EXPECT_EQ(Stored(properties, "TransColorDisabled").number, kDefaultColour);
  const std::int64_t colours[] = {Stored(properties, "FgColorOut").number, Stored(properties, "BkColorOut").number,   Stored(properties, "FgColorIn").number,
                                   Stored(properties, "BkColorIn").number,  Stored(properties, "FgColorFocus").number, Stored(properties, "BkColorFocus").number};
  // Text is black in all three states; the background is light grey in the out and focus states
  // and white in the in state.
  const std::int64_t expectedColours[] = {Rgb(0, 0, 0), Rgb(240, 240, 240), Rgb(0, 0, 0),
                                           Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(240, 240, 240)};
  for (std::size_t i = 0; i < std::size(colours); ++i) EXPECT_EQ(colours[i], expectedColours[i]) << "colour " << i;
  // Caption and font are empty, so the button shows only its pictures.
  EXPECT_EQ(Stored(properties, "caption").text, "");
  EXPECT_TRUE(Stored(properties, "font").bytes.empty());
  EXPECT_EQ(Stored(properties, "ToolTip").text, "");
  EXPECT_TRUE(Stored(properties, "OverSound").bytes.empty());
  EXPECT_TRUE(Stored(properties, "ClickSound").bytes.empty());
  EXPECT_TRUE(Stored(properties, "PicDisabled").bytes.empty());
  // Both the out and in pictures are 96 by 46, the same size as the unit in kControls.
  for (const std::vector<std::uint8_t>* picture : {&Stored(properties, "PicOut").bytes, &Stored(properties, "PicIn").bytes}) {
    const JpegFrame frame = BaselineJpegFrame(*picture);
    EXPECT_EQ(frame.width, 96);
    EXPECT_EQ(frame.height, 46);
  }
}

}  // namespace
