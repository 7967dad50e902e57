// The window description built by tools/describe.py from this folder's sources, read
// and written by the C++ side.
#include "description/description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "description/handler_table.h"
#include "tests/description/print_fault.h"

// The handlers named in handlers.txt; each records that it ran.
namespace {
// Each handler writes its own name here; the tests clear it before calling a routine so the check
// sees only that call.
std::string lastHandler;
}
// These handlers sit outside the unnamed namespace, so they keep external linkage and can be named
// from another file.
void OnFirstSlotClicked() { lastHandler = "OnFirstSlotClicked"; }
void OnMainWindowCreated() { lastHandler = "OnMainWindowCreated"; }
void OnOpenClicked() { lastHandler = "OnOpenClicked"; }
void OnMenuOpen() { lastHandler = "OnMenuOpen"; }
// No binding checked below expects this handler.
void OnNeverBound() { lastHandler = "OnNeverBound"; }
namespace description_test {
// This handler lives in its own namespace, yet the name it records and the tests expect is
// unqualified.
void OnSecondWindowCreated() { lastHandler = "OnSecondWindowCreated"; }
}  // namespace description_test

namespace {

// The stream built by the tool, as a span over its constant bytes.
ByteSpan ToolStream() { return {kWindowDescription, kWindowDescriptionLength}; }

// A failure is reported with the fault's name and position, and the windows are still returned; a
// failed read leaves them empty, as the broken-input tests check.
std::vector<WindowRecord> ReadToolStream() {
  std::vector<WindowRecord> windows;
  DescriptionError error = ReadWindowDescription(ToolStream(), windows);
  EXPECT_FALSE(error.Failed()) << DescriptionFaultName(error.fault) << " at " << error.position;
  return windows;
}

// Throws instead of returning a null reference, so a missing window or unit fails the running
// test; the index is cast only after the negative not-found value is ruled out.
const UnitRecord& Unit(const std::vector<WindowRecord>& windows, std::uint32_t windowId, std::uint32_t unitId) {
  const WindowRecord* window = FindWindowRecord(windows, windowId);
  if (window == nullptr) throw std::runtime_error("no such window");
  int index = FindUnitIndex(*window, unitId);
  if (index < 0) throw std::runtime_error("no such unit");
  return window->units[static_cast<std::size_t>(index)];
}

// The mutable form reuses the const lookup; casting const away is sound because the vector passed
// in is itself not const.
UnitRecord& Unit(std::vector<WindowRecord>& windows, std::uint32_t windowId, std::uint32_t unitId) {
  return const_cast<UnitRecord&>(Unit(static_cast<const std::vector<WindowRecord>&>(windows), windowId, unitId));
}

// Read then write must reproduce the tool's stream byte for byte, so any field the reader drops or
// reorders shows up here.
TEST(WindowDescription, WritingWhatWasReadGivesTheToolsBytes) {
  std::vector<WindowRecord> windows = ReadToolStream();
  std::vector<std::uint8_t> written;
  ASSERT_FALSE(WriteWindowDescription(windows, written).Failed());
  ASSERT_EQ(written.size(), kWindowDescriptionLength);
  EXPECT_EQ(0, std::memcmp(written.data(), kWindowDescription, written.size()));
}

// Windows keep the order of the stream's table and units the order of each unit list, not an order
// sorted by id.
TEST(WindowDescription, WindowsAndUnitsComeInTableAndListOrder) {
  struct Expected {
    std::uint32_t windowId;
    std::vector<std::uint32_t> unitIds;
  };
  const Expected expected[] = {
      {0x52010001,
       {0x06010000, 0x1601284C, 0x1601284B, 0x16010018, 0x16010010, 0x1601000D, 0x1601000A, 0x16010019, 0x26010001}},
      {0x52010012,
       {0x06010011, 0x1601283C, 0x16010015, 0x16010014, 0x16010016, 0x16010017, 0x16010020, 0x16010021,
        0x16010022}},
      {0x5201284F, {0x0601284E, 0x16012850, 0x16012851}},
      {0x52010100, {0x06010101, 0x16010102, 0x16010103, 0x16010104, 0x16010105, 0x16010106, 0x16010107}},
  };
  std::vector<WindowRecord> windows = ReadToolStream();
  ASSERT_EQ(windows.size(), std::size(expected));
  for (std::size_t window = 0; window < windows.size(); ++window) {
    SCOPED_TRACE(window);
    EXPECT_EQ(windows[window].windowId, expected[window].windowId);
    std::vector<std::uint32_t> ids;
    for (const UnitRecord& unit : windows[window].units) ids.push_back(unit.unitId);
    EXPECT_EQ(ids, expected[window].unitIds);
  }
}

TEST(WindowDescription, KeepsEveryFieldOfAUnit) {
  std::vector<WindowRecord> windows = ReadToolStream();
  const UnitRecord& label = Unit(windows, 0x52010012, 0x16010020);
  EXPECT_EQ(label.typeId, kTransLabelTypeId);
  EXPECT_EQ(label.name, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9" "1");  // 透明标签1
  EXPECT_EQ(label.remark, "\xB1\xB8\xD7\xA2");                      // 备注
  EXPECT_EQ(label.copyLink, 0x16010021u);
  EXPECT_EQ(std::vector<std::uint32_t>(label.reserved, label.reserved + 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(label.liveObjectSlot, 0x11u);
  EXPECT_EQ(label.left, 48);
  EXPECT_EQ(label.top, 40);
  EXPECT_EQ(label.width, 656);
  EXPECT_EQ(label.height, 344);
  EXPECT_EQ(label.cursorHandleSlot, 0x22u);
  EXPECT_EQ(label.parentUnitId, 0x16010014u);
  EXPECT_EQ(label.pageList, (std::vector<std::uint32_t>{0x16010017, 0, 0x16010016}));
  EXPECT_EQ(label.cursorData, (std::vector<std::uint8_t>{14, 0, 0, 0}));
  EXPECT_EQ(label.tag, "\xB1\xEA\xBC\xC7");  // 标记
  EXPECT_EQ(label.reservedAfterTag, 0x33u);
  EXPECT_EQ(label.flags, kUnitVisible | 0x100u);
  EXPECT_EQ(label.focusOrder, 3u);
  EXPECT_TRUE(label.events.empty());
  // The reserved tail bytes are expected to run 1, 2, 3 and so on, so each must be kept in place.
  for (std::size_t index = 0; index < sizeof label.reservedTail; ++index) {
    EXPECT_EQ(label.reservedTail[index], index + 1);
  }

  const UnitRecord& editBox = Unit(windows, 0x52010001, 0x1601000A);
  // A negative width survives reading, so the rectangle fields are read as signed 32-bit values.
  EXPECT_EQ(editBox.width, -80);  // rectangles are signed
  EXPECT_EQ(editBox.flags, kUnitVisible | kUnitTabStop);

  // A type without a known layout keeps its block as it is.
  const UnitRecord& other = Unit(windows, 0x52010012, 0x16010022);
  EXPECT_EQ(other.typeId, 0x00040001u);
  // The raw block of a type with no known layout is kept whole, here five bytes.
  EXPECT_EQ(other.propertyBlock, (std::vector<std::uint8_t>{2, 0, 0, 0, 1}));
  EXPECT_EQ(other.cursorData, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2}));
  EXPECT_TRUE(Unit(windows, 0x52010012, 0x16010021).cursorData.empty());
}

TEST(WindowDescription, KeepsTheFieldsItDoesNotInterpret) {
  std::vector<WindowRecord> windows = ReadToolStream();
  // Indexes 1 and 2 are read below, so at least three windows must be present.
  ASSERT_GE(windows.size(), 3u);
  EXPECT_EQ(windows[1].keptWord, 0x14CA7B0u);
  EXPECT_EQ(windows[1].secondId, 0x1901140Cu);
  const WindowRecord& third = windows[2];
  EXPECT_EQ(third.tableSlot, 0xDEADBEEFu);
  EXPECT_EQ(third.keptWord, 0x11u);
  EXPECT_EQ(third.secondId, 0x19012851u);
  EXPECT_EQ(third.keptTexts[0], "\xB1\xA3\xC1\xF4");  // 保留
  EXPECT_EQ(third.keptTexts[1], "kept");
}

TEST(WindowDescription, ReadsMenuItemRecords) {
  std::vector<WindowRecord> windows = ReadToolStream();
  const UnitRecord& item = Unit(windows, 0x52010001, 0x26010001);
  ASSERT_TRUE(item.IsMenuItem());
  EXPECT_EQ(item.name, "\xB2\xCB\xB5\xA5\xCF\xEE" "1");  // 菜单项1
  EXPECT_EQ(item.menuItem.words[0], 1u);
  EXPECT_EQ(item.menuItem.words[1], 0x70u);
  EXPECT_EQ(item.menuItem.flags, kMenuItemChecked);
  EXPECT_EQ(item.menuItem.caption, "\xB4\xF2\xBF\xAA(&O)");  // 打开(&O)
  // The menu item names its handler as a byte offset of three whole slots into the handler table.
  EXPECT_EQ(item.menuItem.handlerOffset, 3u * kHandlerSlotSize);
  EXPECT_TRUE(item.menuItem.rest.empty());
}

TEST(WindowDescription, HandlerOffsetsRelocateToTheProgramsRoutines) {
  std::vector<WindowRecord> windows = ReadToolStream();
  // Relocation turns every binding's slot offset into the address of that slot in kHandlerTable;
  // the table must hold six slots for the expectations below.
  ASSERT_FALSE(RelocateHandlers(windows, kHandlerTable, kHandlerCount).Failed());
  ASSERT_EQ(kHandlerCount, 6u);

  struct Binding {
    std::uint32_t windowId;
    std::uint32_t unitId;
    std::size_t binding;
    const char* handler;  // null: no handler
  };
  const Binding bindings[] = {
      {0x52010001, 0x06010000, 0, "OnMainWindowCreated"},
      {0x52010001, 0x16010010, 0, "OnFirstSlotClicked"},  // offset 0 is the code base itself
      {0x52010012, 0x06010011, 0, "OnSecondWindowCreated"},
      {0x52010012, 0x06010011, 1, nullptr},
      {0x52010012, 0x1601283C, 1, "OnFirstSlotClicked"},
      {0x52010012, 0x1601283C, 2, nullptr},
  };
  for (const Binding& binding : bindings) {
    SCOPED_TRACE(binding.handler != nullptr ? binding.handler : "none");
    const EventBinding& event = Unit(windows, binding.windowId, binding.unitId).events.at(binding.binding);
    if (binding.handler == nullptr) {
      EXPECT_EQ(event.handlerOffset, kNoHandler);
      EXPECT_EQ(event.handlerAddress, 0u);
      continue;
    }
    // The handler address is the address of a HandlerSlot; calling its routine shows which handler
    // the offset reached.
    ASSERT_NE(event.handlerAddress, 0u);
    lastHandler.clear();
    reinterpret_cast<const HandlerSlot*>(event.handlerAddress)->routine();
    EXPECT_EQ(lastHandler, binding.handler);
  }

  const UnitRecord& firstSlot = Unit(windows, 0x52010001, 0x16010010);
  EXPECT_EQ(firstSlot.events.at(0).handlerOffset, 0u);
  // Offset 0 relocates to the table's own address, the first slot.
  EXPECT_EQ(firstSlot.events.at(0).handlerAddress, reinterpret_cast<std::uintptr_t>(kHandlerTable));

  const UnitRecord& item = Unit(windows, 0x52010001, 0x26010001);
  lastHandler.clear();
  // Menu items are relocated too: three slots in reaches the handler that records OnMenuOpen.
  reinterpret_cast<const HandlerSlot*>(item.menuItem.handlerAddress)->routine();
  EXPECT_EQ(lastHandler, "OnMenuOpen");
}

// A stream names handlers by offset; only whole slots of the table may be called.
TEST(WindowDescription, HandlerOffsetsOutsideTheTableFailTheStream) {
  // The offset one whole slot beyond the last slot, the first offset that lies outside the table.
  const std::uint32_t past = kHandlerCount * kHandlerSlotSize;
  struct Case {
    const char* what;
    bool menuItem;
    std::uint32_t offset;
    bool accepted;
  };
  // Only whole-slot multiples below past, and kNoHandler itself, are accepted; offsets inside a
  // slot, beyond the table, or just below kNoHandler are refused.
  const Case cases[] = {
      {"first slot", false, 0, true},
      {"last slot", false, past - kHandlerSlotSize, true},
      {"no handler", false, kNoHandler, true},
      {"inside a slot", false, 4, false},
      {"one past the table", false, past, false},
      {"far past the table", false, 0x7FFFFFF8, false},
      {"just below no handler", false, 0xFFFFFFF8, false},
      {"menu item inside a slot", true, kHandlerSlotSize + 1, false},
      {"menu item past the table", true, past, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<WindowRecord> windows = ReadToolStream();
    // The changed binding is the third of 0x1601283C, which has no handler in the stream, or the
    // menu item's own offset.
    UnitRecord& unit = test.menuItem ? Unit(windows, 0x52010001, 0x26010001) : Unit(windows, 0x52010012, 0x1601283C);
    (test.menuItem ? unit.menuItem.handlerOffset : unit.events.at(2).handlerOffset) = test.offset;
    DescriptionError error = RelocateHandlers(windows, kHandlerTable, kHandlerCount);
    EXPECT_EQ(error.Failed(), !test.accepted);
    if (test.accepted) continue;
    EXPECT_EQ(error.fault, DescriptionFault::kHandlerOutside);
    // On this fault the position reports the offending offset rather than a place in the stream.
    EXPECT_EQ(error.position, test.offset);
    // Nothing was relocated: not even the good bindings before the bad one.
    EXPECT_EQ(Unit(windows, 0x52010001, 0x06010000).events.at(0).handlerAddress, 0u);
  }
  // A table of no slots takes no handler at all.
  std::vector<WindowRecord> windows = ReadToolStream();
  // With no slots even the tool stream's valid offsets lie outside, so relocation fails.
  EXPECT_TRUE(RelocateHandlers(windows, kHandlerTable, 0).Failed());
}

TEST(WindowDescription, FindsWindowsAndUnits) {
  std::vector<WindowRecord> windows = ReadToolStream();
  // The result points into the vector itself, at its second window.
  EXPECT_EQ(FindWindowRecord(windows, 0x52010012), &windows.at(1));
  EXPECT_EQ(FindWindowRecord(windows, 0x52010002), nullptr);
  const WindowRecord& main = windows.at(0);
  EXPECT_EQ(FindUnitIndex(main, 0), 0);  // 0 names the window's own unit
  EXPECT_EQ(FindUnitIndex(main, 0x06010000), 0);
  EXPECT_EQ(FindUnitIndex(main, 0x16010010), 4);
  EXPECT_EQ(FindUnitIndex(main, 0x16010011), -1);
  // A window with no units finds nothing, not even for 0.
  EXPECT_EQ(FindUnitIndex(WindowRecord{}, 0), -1);
}

TEST(WindowDescription, WriterRefusesWhatItCannotStore) {
  std::vector<WindowRecord> windows = ReadToolStream();
  std::vector<std::uint8_t> written;
  // Built with an explicit length so the zero byte stays inside the string.
  windows.at(0).units.at(1).tag = std::string("a\0b", 3);
  DescriptionError error = WriteWindowDescription(windows, written);
  EXPECT_EQ(error.fault, DescriptionFault::kZeroInText);
  // On refusal the output buffer is left empty, not partly written.
  EXPECT_TRUE(written.empty());
}

TEST(WindowDescription, WrittenChangesReadBack) {
  std::vector<WindowRecord> windows = ReadToolStream();
  // Fourth unit of the second window: its name, a negative position, an added binding and an
  // emptied property block all change, and the third window loses its last unit.
  UnitRecord& unit = windows.at(1).units.at(3);
  unit.name = "\xC3\xFB";  // 名
  unit.left = -32627;
  // Event 7 bound to the sixth slot, five whole slots in.
  unit.events.push_back({7, 5 * kHandlerSlotSize});
  unit.propertyBlock.clear();
  windows.at(2).units.pop_back();

  std::vector<std::uint8_t> written;
  ASSERT_FALSE(WriteWindowDescription(windows, written).Failed());
  std::vector<WindowRecord> reread;
  ASSERT_FALSE(ReadWindowDescription({written.data(), written.size()}, reread).Failed());
  const UnitRecord& back = reread.at(1).units.at(3);
  EXPECT_EQ(back.name, unit.name);
  EXPECT_EQ(back.left, -32627);
  ASSERT_EQ(back.events.size(), unit.events.size());
  EXPECT_EQ(back.events.back().eventIndex, 7u);
  EXPECT_EQ(back.events.back().handlerOffset, 5u * kHandlerSlotSize);
  EXPECT_TRUE(back.propertyBlock.empty());
  // The third window had three units, so one remains fewer after the pop.
  EXPECT_EQ(reread.at(2).units.size(), 2u);
}

}  // namespace
