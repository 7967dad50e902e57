#pragma once
// The window description stream: every window of the program with its units, read
// once from the bytes the program carries and written back byte for byte. Fields the
// frame keeps without interpreting are kept here too, so writing reproduces them.
// Property blocks stay raw bytes; each type decodes its own (property_blocks.h) on demand,
// so a bad block fails only the load of its own window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

// Type ids: component-library number in the high 16 bits, type number in the low 16.
constexpr std::uint32_t kWindowTypeId = 0x00010001;
constexpr std::uint32_t kMenuItemTypeId = 0x00010003;
constexpr std::uint32_t kEditBoxTypeId = 0x00010005;
constexpr std::uint32_t kListBoxTypeId = 0x0001000F;
constexpr std::uint32_t kCommonDlgTypeId = 0x0001001F;
constexpr std::uint32_t kPicBtnTypeId = 0x0001002D;
constexpr std::uint32_t kTransLabelTypeId = 0x00020005;
constexpr std::uint32_t kSuperBtnTypeId = 0x00030001;

// A stored handler offset that binds nothing.
constexpr std::uint32_t kNoHandler = 0xFFFFFFFF;

// Unit flag bits.
constexpr std::uint32_t kUnitVisible = 0x1;
constexpr std::uint32_t kUnitDisabled = 0x2;
constexpr std::uint32_t kUnitTabStop = 0x4;

// Menu item flag bits.
constexpr std::uint32_t kMenuItemHidden = 0x1;
constexpr std::uint32_t kMenuItemDisabled = 0x2;
constexpr std::uint32_t kMenuItemChecked = 0x4;
constexpr std::uint32_t kMenuItemShortcutOnly = 0x8;  // in no menu; its shortcut still works

// A unit's place and size, in description units, lie within this far of 0: the common
// properties clamp what is set to it, and a stored rectangle is bounded to it when read.
constexpr std::int32_t kUnitPositionLimit = 32627;

enum class DescriptionFault : std::uint8_t {
  kNone,
  kTruncated,        // a field or block runs past the end of what holds it
  kTableLength,      // the window table is not a whole number of 8-byte entries
  kCountTooLarge,    // a count asks for more elements than the bytes left could hold
  kEntryOutside,     // a unit entry (its offset or its length) lies outside the unit list
  kEntriesOverlap,   // two unit entries share bytes
  kRecordOverrun,    // a unit record's fields run past the end of its entry
  kTrailingBytes,    // bytes follow the last window record
  kVersionTooHigh,   // a property block newer than its type reads
  kZeroInText,       // writing: a zero byte inside a zero-terminated text
  kTooLarge,         // writing: a length or count that does not fit its stored field
  kHandlerOutside,   // a handler offset that is not a whole slot of the handler table
};

// An error value: what went wrong and the byte position in the input (stream or
// property block) where it was found.
struct DescriptionError {
  DescriptionFault fault = DescriptionFault::kNone;
  std::size_t position = 0;

  bool Failed() const { return fault != DescriptionFault::kNone; }
};

// The description's own fault for a writer's.
DescriptionError DescriptionErrorFromWrite(const WriteError& error);

// Short English name of a fault, for test output and the build tool's messages.
const char* DescriptionFaultName(DescriptionFault fault);

struct EventBinding {
  std::uint32_t eventIndex = 0;
  std::uint32_t handlerOffset = kNoHandler;  // as stored, relative to the code base
  // Filled by RelocateHandlers, never stored: code base + offset, or 0 for no handler.
  std::uintptr_t handlerAddress = 0;
};

// The fields of a menu item record after its name and remark.
struct MenuItemFields {
  std::uint32_t words[2] = {};  // kept; their meaning is left to the menu builder
  std::uint32_t flags = 0;      // kMenuItem... bits
  std::string caption;          // GBK
  std::uint32_t handlerOffset = kNoHandler;
  std::uintptr_t handlerAddress = 0;  // as in EventBinding
  std::vector<std::uint8_t> rest;     // bytes of the entry after the handler offset, kept
};

// One unit: the window's own unit (list position 0), a control or a menu item.
struct UnitRecord {
  std::uint32_t unitId = 0;  // from the list's id table
  std::uint32_t typeId = 0;
  std::uint32_t copyLink = 0;  // unit whose handlers this one shares, or 0
  std::uint32_t reserved[4] = {};
  std::string name;    // GBK, zero-terminated when stored
  std::string remark;  // GBK, zero-terminated when stored

  // Every unit but a menu item.
  std::uint32_t liveObjectSlot = 0;  // as stored (0); the live object belongs to the store
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t cursorHandleSlot = 0;  // as stored (0)
  std::uint32_t parentUnitId = 0;
  std::vector<std::uint32_t> pageList;      // containers: unit ids page by page, 0 between pages
  std::vector<std::uint8_t> cursorData;     // `MousePointer`
  std::string tag;                          // `tag`, GBK
  std::uint32_t reservedAfterTag = 0;
  std::uint32_t flags = 0;  // kUnit... bits: `visible`, `disable`, tab stop
  std::uint32_t focusOrder = 0;
  std::vector<EventBinding> events;
  std::uint8_t reservedTail[20] = {};
  std::vector<std::uint8_t> propertyBlock;  // the type's own properties, raw; may be empty

  // A menu item (typeId kMenuItemTypeId) has these instead of the fields above.
  MenuItemFields menuItem;

  bool IsMenuItem() const { return typeId == kMenuItemTypeId; }
};

struct WindowRecord {
  std::uint32_t windowId = 0;
  std::uint32_t tableSlot = 0;  // the table's record slot as stored; meaningless, kept
  std::uint32_t keptWord = 0;   // first field of the record, not interpreted
  std::uint32_t secondId = 0;   // a second id of the window, not interpreted
  std::string keptTexts[2];     // two counted texts, not interpreted
  std::vector<UnitRecord> units;  // list order: the window's own unit, then z-order, topmost first
};

// Reads a whole stream into `windows` (table order). On failure `windows` is empty;
// the frame reports that as "载入窗口模板数据段出错!". Property blocks are not decoded.
DescriptionError ReadWindowDescription(ByteSpan stream, std::vector<WindowRecord>& windows);

// Writes `windows` as a stream: unit entries follow one another in list order, so
// writing what was read gives back the same bytes when the input was laid out that way.
DescriptionError WriteWindowDescription(const std::vector<WindowRecord>& windows, std::vector<std::uint8_t>& stream);

// Gives every binding and menu item its handler address: 0 for kNoHandler, else
// codeBase + offset. With the program's handler table as code base (handler_table.h)
// the address is that of the routine's slot. An offset that is not a multiple of the
// slot size or lies past `slotCount` slots fails the whole stream (the position is the
// offset itself) and leaves every address 0, so a hostile stream never calls through
// an arbitrary word.
DescriptionError RelocateHandlers(std::vector<WindowRecord>& windows, const void* codeBase, std::uint32_t slotCount);

const WindowRecord* FindWindowRecord(const std::vector<WindowRecord>& windows, std::uint32_t windowId);
WindowRecord* FindWindowRecord(std::vector<WindowRecord>& windows, std::uint32_t windowId);
// Position of a unit in its window's list; unit id 0 means the window's own unit.
// -1 when there is no such unit.
int FindUnitIndex(const WindowRecord& window, std::uint32_t unitId);
