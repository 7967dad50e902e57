/*
 * Reads the window description stream into WindowRecord values and writes it back in the same
 * layout. ReadWindowDescription first reads the window table, which holds every window id and then
 * every table slot. For each window record it passes the unit list block to ReadUnitList, which
 * checks each entry's place and that no entries overlap before ReadUnitRecord parses the fields.
 * Writing mirrors this: WriteUnitList writes zero offsets and lengths as placeholders and patches
 * each one once the record after it has been written. RelocateHandlers checks every handler offset
 * before it sets any address.
 */
#include "description/description.h"

#include <algorithm>
#include <utility>

#include "base/byte_writer.h"
#include "description/handler_table.h"

namespace {

// Two dwords, two empty counted texts, the unit count and an empty unit list.
constexpr std::size_t kShortestWindowRecord = 24;
// Each unit takes an id and an offset in the list's tables.
constexpr std::size_t kUnitTableEntry = 8;

// An empty span becomes an empty string without its data pointer being read. The same holds for
// BytesOf below.
std::string TextOf(ByteSpan span) {
  return span.size != 0 ? std::string(reinterpret_cast<const char*>(span.data), span.size) : std::string();
}

std::vector<std::uint8_t> BytesOf(ByteSpan span) {
  return span.size != 0 ? std::vector<std::uint8_t>(span.data, span.data + span.size) : std::vector<std::uint8_t>();
}

DescriptionError Fault(DescriptionFault fault, std::size_t position) { return {fault, position}; }

// `base` is the position of the entry's record in the stream, for the error position.
DescriptionError ReadUnitRecord(ByteSpan entry, std::size_t base, UnitRecord& unit) {
  ByteReader reader(entry);
  // Errors point into the whole stream: the record's position plus how far into the record the
  // reader had got when it failed.
  auto overrun = [&]() { return Fault(DescriptionFault::kRecordOverrun, base + reader.FailurePosition()); };

  // Reads are checked in groups. Failed() is tested after a run of reads, and always before a
  // count is used to reserve memory or drive a loop.
  unit.typeId = reader.ReadUint32();
  unit.copyLink = reader.ReadUint32();
  for (std::uint32_t& word : unit.reserved) word = reader.ReadUint32();
  unit.name = TextOf(reader.ReadZeroTerminated());
  unit.remark = TextOf(reader.ReadZeroTerminated());

  // After the name and remark, a menu item's layout differs from every other unit's. Whatever the
  // entry holds after the handler offset goes into `rest`, so writing can reproduce it.
  if (unit.IsMenuItem()) {
    MenuItemFields& item = unit.menuItem;
    item.words[0] = reader.ReadUint32();
    item.words[1] = reader.ReadUint32();
    item.flags = reader.ReadUint32();
    item.caption = TextOf(reader.ReadZeroTerminated());
    item.handlerOffset = reader.ReadUint32();
    // Tested before `rest` is taken, so a menu item too short for its fixed fields fails rather
    // than yielding an empty `rest`.
    if (reader.Failed()) return overrun();
    item.rest = BytesOf(reader.ReadBytes(reader.Remaining()));
    return {};
  }

  unit.liveObjectSlot = reader.ReadUint32();
  // Bounded, so that no scale or sum of place and size can leave a 32-bit number.
  for (std::int32_t* side : {&unit.left, &unit.top, &unit.width, &unit.height}) {
    *side = std::clamp(reader.ReadInt32(), -kUnitPositionLimit, kUnitPositionLimit);
  }
  unit.cursorHandleSlot = reader.ReadUint32();
  unit.parentUnitId = reader.ReadUint32();
  std::uint32_t pageCount = reader.ReadUint32();
  if (reader.Failed()) return overrun();
  // Each page id takes 4 bytes, so the count must fit in what is left of the entry before anything
  // is reserved. For example, with 10 bytes left a count of 3 needs 12 and fails. The position
  // less 4 is that of the count dword.
  if (!reader.CanHold(pageCount, 4)) return Fault(DescriptionFault::kCountTooLarge, base + reader.Position() - 4);
  unit.pageList.reserve(pageCount);
  for (std::uint32_t page = 0; page < pageCount; ++page) unit.pageList.push_back(reader.ReadUint32());

  // A dword length and then that many bytes. A length past the entry fails the reader, and the
  // check after the binding count catches it.
  unit.cursorData = BytesOf(reader.ReadBytes(reader.ReadUint32()));
  unit.tag = TextOf(reader.ReadZeroTerminated());
  unit.reservedAfterTag = reader.ReadUint32();
  unit.flags = reader.ReadUint32();
  unit.focusOrder = reader.ReadUint32();
  std::uint32_t bindingCount = reader.ReadUint32();
  if (reader.Failed()) return overrun();
  // Each binding is two dwords, hence 8 bytes per element.
  if (!reader.CanHold(bindingCount, 8)) return Fault(DescriptionFault::kCountTooLarge, base + reader.Position() - 4);
  unit.events.reserve(bindingCount);
  for (std::uint32_t binding = 0; binding < bindingCount; ++binding) {
    EventBinding event;
    event.eventIndex = reader.ReadUint32();
    event.handlerOffset = reader.ReadUint32();
    unit.events.push_back(event);
  }
  // The 20 bytes are copied only after the check, so a short read never copies a partial tail.
  ByteSpan tail = reader.ReadBytes(sizeof unit.reservedTail);
  if (reader.Failed()) return overrun();
  std::copy(tail.data, tail.data + tail.size, unit.reservedTail);
  // Whatever is left of the entry belongs to the type's own properties. It may be empty.
  unit.propertyBlock = BytesOf(reader.ReadBytes(reader.Remaining()));
  return {};
}

// The unit list block: U ids, U entry offsets counted from the end of the offset
// table, then the entries, each a dword length and that many bytes of record.
// `base` is the block's position in the stream; `countPosition` that of U.
DescriptionError ReadUnitList(ByteSpan list, std::uint32_t unitCount, std::size_t base, std::size_t countPosition,
                              std::vector<UnitRecord>& units) {
  ByteReader reader(list);
  // Ids and offsets take 8 bytes per unit, so after this check entriesStart is within the list and
  // the subtraction below cannot wrap.
  if (!reader.CanHold(unitCount, kUnitTableEntry)) return Fault(DescriptionFault::kCountTooLarge, countPosition);
  const std::size_t entriesStart = std::size_t{unitCount} * kUnitTableEntry;
  const std::size_t entriesSize = list.size - entriesStart;

  // Where each entry lies within the entries area, [first, end); the area is smaller
  // than its block, whose length is a dword.
  struct EntryPlace {
    std::uint32_t first;
    std::uint32_t end;
    std::uint32_t unit;
  };
  std::vector<EntryPlace> places;
  places.reserve(unitCount);
  // The offset table starts right after the U ids.
  ByteReader offsets(list.data + std::size_t{unitCount} * 4, std::size_t{unitCount} * 4);
  for (std::uint32_t unit = 0; unit < unitCount; ++unit) {
    const std::size_t offsetPosition = base + std::size_t{unitCount} * 4 + std::size_t{unit} * 4;
    const std::uint32_t offset = offsets.ReadUint32();
    // The offset must leave room for the entry's 4-byte length dword. The size test comes first so
    // that entriesSize - 4 cannot wrap. For example, with entriesSize 10, an offset of 7 is past 6
    // and fails.
    if (entriesSize < 4 || offset > entriesSize - 4) return Fault(DescriptionFault::kEntryOutside, offsetPosition);
    ByteReader lengthReader(list.data + entriesStart + offset, 4);
    const std::uint32_t length = lengthReader.ReadUint32();
    // The offset passed the last check, so entriesSize - offset - 4 cannot wrap. For example, with
    // entriesSize 20 and offset 4, 12 bytes remain, so a length of 13 fails.
    if (length > entriesSize - offset - 4) return Fault(DescriptionFault::kEntryOutside, offsetPosition);
    // `end` cannot overflow, since it is at most entriesSize.
    places.push_back({offset, offset + 4 + length, unit});
  }
  // Overlapping entries would make the model hold the same bytes many times over, so
  // a small stream could ask for a huge model; each entry must have bytes of its own.
  std::vector<EntryPlace> sorted = places;
  // Every entry is at least 4 bytes long, so after sorting by start any overlap shows up between
  // neighbours. An entry that starts inside a longer earlier one also starts before its sorted
  // predecessor ends.
  std::sort(sorted.begin(), sorted.end(),
            [](const EntryPlace& a, const EntryPlace& b) { return a.first < b.first; });
  for (std::size_t index = 1; index < sorted.size(); ++index) {
    if (sorted[index].first < sorted[index - 1].end) {
      // The position reported is that of the offset-table slot of the entry that starts later.
      return Fault(DescriptionFault::kEntriesOverlap, base + std::size_t{unitCount} * 4 + sorted[index].unit * 4);
    }
  }

  // Units grow with what was read rather than being reserved by count: a unit takes
  // several times more room in memory than its shortest entry.
  ByteReader ids(list.data, std::size_t{unitCount} * 4);
  // `places` is still in list order, so reading the ids one after another pairs each id with its
  // own entry. Records are parsed in list order, not offset order.
  for (const EntryPlace& place : places) {
    UnitRecord unit;
    unit.unitId = ids.ReadUint32();
    // The record starts after the entry's length dword, and its stream position is passed on for
    // errors.
    const std::size_t recordStart = entriesStart + place.first + 4;
    ByteSpan record{list.data + recordStart, place.end - place.first - 4};
    DescriptionError error = ReadUnitRecord(record, base + recordStart, unit);
    if (error.Failed()) return error;
    units.push_back(std::move(unit));
  }
  return {};
}

// Writes the fields in exactly the order ReadUnitRecord reads them, including the menu item branch
// and the kept raw bytes.
void WriteUnitRecord(const UnitRecord& unit, ByteWriter& writer) {
  writer.WriteUint32(unit.typeId);
  writer.WriteUint32(unit.copyLink);
  for (std::uint32_t word : unit.reserved) writer.WriteUint32(word);
  writer.WriteZeroTerminated(unit.name);
  writer.WriteZeroTerminated(unit.remark);

  if (unit.IsMenuItem()) {
    const MenuItemFields& item = unit.menuItem;
    writer.WriteUint32(item.words[0]);
    writer.WriteUint32(item.words[1]);
    writer.WriteUint32(item.flags);
    writer.WriteZeroTerminated(item.caption);
    writer.WriteUint32(item.handlerOffset);
    writer.WriteBytes(item.rest.data(), item.rest.size());
    return;
  }

  writer.WriteUint32(unit.liveObjectSlot);
  writer.WriteInt32(unit.left);
  writer.WriteInt32(unit.top);
  writer.WriteInt32(unit.width);
  writer.WriteInt32(unit.height);
  writer.WriteUint32(unit.cursorHandleSlot);
  writer.WriteUint32(unit.parentUnitId);
  // Counted fields are written as a dword count followed by the elements, matching the reads of
  // pageCount, cursorData and bindingCount.
  writer.WriteCount(unit.pageList.size());
  for (std::uint32_t page : unit.pageList) writer.WriteUint32(page);
  writer.WriteCounted(unit.cursorData);
  writer.WriteZeroTerminated(unit.tag);
  writer.WriteUint32(unit.reservedAfterTag);
  writer.WriteUint32(unit.flags);
  writer.WriteUint32(unit.focusOrder);
  writer.WriteCount(unit.events.size());
  for (const EventBinding& event : unit.events) {
    writer.WriteUint32(event.eventIndex);
    writer.WriteUint32(event.handlerOffset);
  }
  writer.WriteBytes(unit.reservedTail, sizeof unit.reservedTail);
  writer.WriteBytes(unit.propertyBlock.data(), unit.propertyBlock.size());
}

// Writes the list length, the ids, zero offsets, and then each entry in list order; every
// placeholder is patched afterwards. For example, if the first record is 60 bytes long, it gets
// offset 0 and length 60, and the second entry's offset is 64.
void WriteUnitList(const std::vector<UnitRecord>& units, ByteWriter& writer) {
  const std::size_t lengthPosition = writer.Size();
  writer.WriteUint32(0);
  for (const UnitRecord& unit : units) writer.WriteUint32(unit.unitId);
  const std::size_t offsetsPosition = writer.Size();
  for (std::size_t unit = 0; unit < units.size(); ++unit) writer.WriteUint32(0);
  const std::size_t entriesStart = writer.Size();
  for (std::size_t unit = 0; unit < units.size(); ++unit) {
    const std::size_t entryStart = writer.Size();
    // Fail records the error but writing goes on. WriteWindowDescription then clears the stream,
    // so a cut-down value is never handed out.
    if (entryStart - entriesStart > 0xFFFFFFFFu) writer.Fail(WriteFault::kTooLarge);
    writer.PatchUint32(offsetsPosition + unit * 4, static_cast<std::uint32_t>(entryStart - entriesStart));
    writer.WriteUint32(0);
    WriteUnitRecord(units[unit], writer);
    const std::size_t recordLength = writer.Size() - entryStart - 4;
    if (recordLength > 0xFFFFFFFFu) writer.Fail(WriteFault::kTooLarge);
    writer.PatchUint32(entryStart, static_cast<std::uint32_t>(recordLength));
  }
  const std::size_t listLength = writer.Size() - lengthPosition - 4;
  if (listLength > 0xFFFFFFFFu) writer.Fail(WriteFault::kTooLarge);
  writer.PatchUint32(lengthPosition, static_cast<std::uint32_t>(listLength));
}

// kNoHandler is always accepted. Any other offset must start a whole slot below slotCount. For
// example, exactly 3 slots in is slot 3, which is allowed only when slotCount is above 3.
bool InsideHandlerTable(std::uint32_t offset, std::uint32_t slotCount) {
  return offset == kNoHandler || (offset % kHandlerSlotSize == 0 && offset / kHandlerSlotSize < slotCount);
}

std::uintptr_t Relocate(std::uint32_t offset, const void* codeBase) {
  return offset == kNoHandler ? 0 : reinterpret_cast<std::uintptr_t>(codeBase) + offset;
}

}  // namespace

// The writer's position is carried over unchanged. The return after the switch covers values
// outside the enumerators.
DescriptionError DescriptionErrorFromWrite(const WriteError& error) {
  switch (error.fault) {
    case WriteFault::kNone: return {};
    case WriteFault::kZeroInText: return {DescriptionFault::kZeroInText, error.position};
    case WriteFault::kTooLarge: return {DescriptionFault::kTooLarge, error.position};
  }
  return {};
}

// Values outside the enumerators get "unknown fault".
const char* DescriptionFaultName(DescriptionFault fault) {
  switch (fault) {
    case DescriptionFault::kNone: return "no fault";
    case DescriptionFault::kTruncated: return "truncated";
    case DescriptionFault::kTableLength: return "window table length is not a multiple of 8";
    case DescriptionFault::kCountTooLarge: return "count larger than the bytes left";
    case DescriptionFault::kEntryOutside: return "unit entry outside its unit list";
    case DescriptionFault::kEntriesOverlap: return "unit entries overlap";
    case DescriptionFault::kRecordOverrun: return "unit record runs past its entry";
    case DescriptionFault::kTrailingBytes: return "bytes after the last window record";
    case DescriptionFault::kVersionTooHigh: return "property block version too high";
    case DescriptionFault::kZeroInText: return "zero byte inside a zero-terminated text";
    case DescriptionFault::kTooLarge: return "length does not fit its field";
    case DescriptionFault::kHandlerOutside: return "handler offset outside the handler table";
  }
  return "unknown fault";
}

DescriptionError ReadWindowDescription(ByteSpan stream, std::vector<WindowRecord>& windows) {
  windows.clear();
  ByteReader reader(stream);
  auto truncated = [&]() { return Fault(DescriptionFault::kTruncated, reader.FailurePosition()); };

  // The window table holds a dword id and a dword slot for each window, so a length of 24 means 3
  // windows.
  const std::uint32_t tableLength = reader.ReadUint32();
  if (reader.Failed()) return truncated();
  if (tableLength % 8 != 0) return Fault(DescriptionFault::kTableLength, 0);
  ByteReader table(reader.ReadBytes(tableLength));
  if (reader.Failed()) return truncated();
  const std::uint32_t windowCount = tableLength / 8;
  // Each window record takes at least 24 bytes, so `read` is not sized beyond what the rest of the
  // stream could hold. Position 0 is the table length.
  if (!reader.CanHold(windowCount, kShortestWindowRecord)) return Fault(DescriptionFault::kCountTooLarge, 0);

  // Records are read into a local vector, so `windows` stays empty unless the whole stream reads.
  std::vector<WindowRecord> read(windowCount);
  for (WindowRecord& window : read) window.windowId = table.ReadUint32();
  // The table is two arrays, all ids followed by all slots, not id and slot pairs.
  for (WindowRecord& window : read) window.tableSlot = table.ReadUint32();

  for (WindowRecord& window : read) {
    window.keptWord = reader.ReadUint32();
    window.secondId = reader.ReadUint32();
    // These texts are counted (a dword length and then bytes) rather than zero-terminated.
    for (std::string& text : window.keptTexts) text = TextOf(reader.ReadBytes(reader.ReadUint32()));
    const std::size_t countPosition = reader.Position();
    const std::uint32_t unitCount = reader.ReadUint32();
    const std::uint32_t listLength = reader.ReadUint32();
    const std::size_t listPosition = reader.Position();
    ByteSpan list = reader.ReadBytes(listLength);
    // One check covers every read of this record's header, including the list read.
    if (reader.Failed()) return truncated();
    DescriptionError error = ReadUnitList(list, unitCount, listPosition, countPosition, window.units);
    if (error.Failed()) return error;
  }
  // The stream must end exactly after the last window record.
  if (!reader.AtEnd()) return Fault(DescriptionFault::kTrailingBytes, reader.Position());
  windows = std::move(read);
  return {};
}

DescriptionError WriteWindowDescription(const std::vector<WindowRecord>& windows, std::vector<std::uint8_t>& stream) {
  stream.clear();
  ByteWriter writer(stream);
  // Widened before multiplying so the table length cannot wrap on a narrow size_t.
  writer.WriteCount(std::uint64_t{windows.size()} * 8);
  for (const WindowRecord& window : windows) writer.WriteUint32(window.windowId);
  for (const WindowRecord& window : windows) writer.WriteUint32(window.tableSlot);
  for (const WindowRecord& window : windows) {
    writer.WriteUint32(window.keptWord);
    writer.WriteUint32(window.secondId);
    for (const std::string& text : window.keptTexts) writer.WriteCounted(text);
    // The unit count comes before the list block, which WriteUnitList opens with its own length;
    // this is the order ReadWindowDescription reads them in.
    writer.WriteCount(window.units.size());
    WriteUnitList(window.units, writer);
  }
  // A failed write leaves no partial stream for the caller.
  if (writer.Error().Failed()) stream.clear();
  return DescriptionErrorFromWrite(writer.Error());
}

// The first pass only checks offsets and the second only sets addresses, so a bad offset anywhere
// leaves every address as it was. The error position is the offset value.
DescriptionError RelocateHandlers(std::vector<WindowRecord>& windows, const void* codeBase, std::uint32_t slotCount) {
  for (const WindowRecord& window : windows) {
    for (const UnitRecord& unit : window.units) {
      if (unit.IsMenuItem() && !InsideHandlerTable(unit.menuItem.handlerOffset, slotCount))
        return {DescriptionFault::kHandlerOutside, unit.menuItem.handlerOffset};
      // Menu items take no part in events; their single handler has already been checked.
      if (unit.IsMenuItem()) continue;
      for (const EventBinding& event : unit.events)
        if (!InsideHandlerTable(event.handlerOffset, slotCount)) return {DescriptionFault::kHandlerOutside, event.handlerOffset};
    }
  }
  for (WindowRecord& window : windows) {
    for (UnitRecord& unit : window.units) {
      if (unit.IsMenuItem()) {
        unit.menuItem.handlerAddress = Relocate(unit.menuItem.handlerOffset, codeBase);
        continue;
      }
      for (EventBinding& event : unit.events) event.handlerAddress = Relocate(event.handlerOffset, codeBase);
    }
  }
  return {};
}

// Returns the first match in table order, so a later window with a duplicate id is never found.
const WindowRecord* FindWindowRecord(const std::vector<WindowRecord>& windows, std::uint32_t windowId) {
  for (const WindowRecord& window : windows) {
    if (window.windowId == windowId) return &window;
  }
  return nullptr;
}

WindowRecord* FindWindowRecord(std::vector<WindowRecord>& windows, std::uint32_t windowId) {
  // Shares the search with the const overload; the vector was non-const, so casting away const is
  // sound.
  return const_cast<WindowRecord*>(FindWindowRecord(static_cast<const std::vector<WindowRecord>&>(windows), windowId));
}

int FindUnitIndex(const WindowRecord& window, std::uint32_t unitId) {
  // Id 0 picks list position 0 whatever id is stored there, and gives -1 only when the list is
  // empty.
  if (unitId == 0) return window.units.empty() ? -1 : 0;
  for (std::size_t index = 0; index < window.units.size(); ++index) {
    if (window.units[index].unitId == unitId) return static_cast<int>(index);
  }
  return -1;
}
