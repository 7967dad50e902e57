// Broken streams: each must give an error value and an empty result, never a crash or
// a read outside the input (the native build runs this under AddressSanitizer).
#include "description/description.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/byte_writer.h"
#include "description/handler_table.h"
#include "tests/description/print_fault.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small stream: one window with empty kept texts and two units with empty names,
// no pages, no bindings, 4 bytes of cursor data and empty property blocks.
Bytes Fixture() {
  std::vector<WindowRecord> windows(1);
  windows[0].windowId = 0x52010001;
  windows[0].units.resize(2);
  windows[0].units[0].unitId = 0x06010000;
  windows[0].units[0].typeId = kWindowTypeId;
  windows[0].units[1].unitId = 0x16010002;
  windows[0].units[1].typeId = kEditBoxTypeId;
  for (UnitRecord& unit : windows[0].units) unit.cursorData.assign(4, 0);
  Bytes stream;
  EXPECT_FALSE(WriteWindowDescription(windows, stream).Failed());
  return stream;
}

// Where the fixture keeps what the cases change.
constexpr std::size_t kTableLength = 0;
constexpr std::size_t kUnitCount = 4 + 8 + 16;     // after the table, two dwords and two empty texts
constexpr std::size_t kListLength = kUnitCount + 4;
constexpr std::size_t kList = kListLength + 4;      // two unit ids, then two offsets
constexpr std::size_t kSecondOffset = kList + 12;
constexpr std::size_t kFirstEntry = kList + 16;     // the length dword of unit 0's entry
constexpr std::size_t kRecordSize = 24 + 2 + 28 + 4 + 8 + 1 + 16 + 20;
constexpr std::size_t kPageCount = kFirstEntry + 4 + 24 + 2 + 28;
constexpr std::size_t kBindingCount = kPageCount + 4 + 8 + 1 + 12;
constexpr std::size_t kFixtureSize = kList + 16 + 2 * (4 + kRecordSize);

std::uint32_t DwordAt(const Bytes& stream, std::size_t position) {
  ByteReader reader(stream.data() + position, 4);
  return reader.ReadUint32();
}

void SetDword(Bytes& stream, std::size_t position, std::uint32_t value) { ByteWriter(stream).PatchUint32(position, value); }

DescriptionFault ReadFault(const Bytes& stream) {
  std::vector<WindowRecord> windows(1);  // must come back empty on failure
  DescriptionError error = ReadWindowDescription({stream.data(), stream.size()}, windows);
  EXPECT_EQ(windows.empty(), error.Failed());
  return error.fault;
}

TEST(BrokenInput, TheFixtureIsLaidOutAsTheCasesAssume) {
  Bytes stream = Fixture();
  ASSERT_EQ(stream.size(), kFixtureSize);
  EXPECT_EQ(DwordAt(stream, kTableLength), 8u);
  EXPECT_EQ(DwordAt(stream, kUnitCount), 2u);
  EXPECT_EQ(DwordAt(stream, kListLength), stream.size() - kList);
  EXPECT_EQ(DwordAt(stream, kSecondOffset), 4 + kRecordSize);
  EXPECT_EQ(DwordAt(stream, kFirstEntry), kRecordSize);
  EXPECT_EQ(DwordAt(stream, kPageCount + 4), 4u);  // the cursor data's length follows the page count
  EXPECT_EQ(DwordAt(stream, kBindingCount + 4), 0u);
  EXPECT_EQ(ReadFault(stream), DescriptionFault::kNone);
}

TEST(BrokenInput, EachBreakGivesItsError) {
  struct Case {
    const char* what;
    void (*breakIt)(Bytes& stream);
    DescriptionFault fault;
  };
  const Case cases[] = {
      {"empty stream", [](Bytes& stream) { stream.clear(); }, DescriptionFault::kTruncated},
      {"table length not a multiple of 8", [](Bytes& stream) { SetDword(stream, kTableLength, 12); },
       DescriptionFault::kTableLength},
      {"table longer than the stream", [](Bytes& stream) { SetDword(stream, kTableLength, 0xFFFFFFF8); },
       DescriptionFault::kTruncated},
      {"more windows than records could fit",
       [](Bytes& stream) {
         // Sixteen table entries, then the one record that is there.
         SetDword(stream, kTableLength, 16 * 8);
         stream.insert(stream.begin() + 4, 15 * 8, 0);
       },
       DescriptionFault::kCountTooLarge},
      {"a second window that is not there",
       [](Bytes& stream) {
         SetDword(stream, kTableLength, 16);
         stream.insert(stream.begin() + 4, 8, 0);
       },
       DescriptionFault::kTruncated},
      {"unit count too large", [](Bytes& stream) { SetDword(stream, kUnitCount, 0x20000000); },
       DescriptionFault::kCountTooLarge},
      {"unit count just too large for the list", [](Bytes& stream) { SetDword(stream, kUnitCount, 0x30); },
       DescriptionFault::kCountTooLarge},
      {"unit list longer than the stream", [](Bytes& stream) { SetDword(stream, kListLength, 0xFFFFFFFF); },
       DescriptionFault::kTruncated},
      {"last window does not end at the end", [](Bytes& stream) { stream.push_back(0); },
       DescriptionFault::kTrailingBytes},
      {"offset outside the unit list",
       [](Bytes& stream) { SetDword(stream, kSecondOffset, static_cast<std::uint32_t>(stream.size() - kList)); },
       DescriptionFault::kEntryOutside},
      {"offset leaving no room for the entry length",
       [](Bytes& stream) { SetDword(stream, kSecondOffset, static_cast<std::uint32_t>(stream.size() - kList - 16 - 3)); },
       DescriptionFault::kEntryOutside},
      {"offset far outside", [](Bytes& stream) { SetDword(stream, kSecondOffset, 0xFFFFFFFF); },
       DescriptionFault::kEntryOutside},
      {"entry length past the end of the list", [](Bytes& stream) { SetDword(stream, kFirstEntry, 0xFFFFFFF0); },
       DescriptionFault::kEntryOutside},
      {"two units sharing one entry", [](Bytes& stream) { SetDword(stream, kSecondOffset, 0); },
       DescriptionFault::kEntriesOverlap},
      {"an entry inside another",
       [](Bytes& stream) { SetDword(stream, kSecondOffset, kPageCount - kFirstEntry); },  // reads length 0 there
       DescriptionFault::kEntriesOverlap},
      {"entries overlapping by one byte", [](Bytes& stream) { SetDword(stream, kFirstEntry, kRecordSize + 1); },
       DescriptionFault::kEntriesOverlap},
      {"record longer than its entry",
       [](Bytes& stream) { SetDword(stream, kFirstEntry, kRecordSize - 21); },
       DescriptionFault::kRecordOverrun},
      {"name without its terminator in the entry", [](Bytes& stream) { SetDword(stream, kFirstEntry, 24); },
       DescriptionFault::kRecordOverrun},
      {"page count too large", [](Bytes& stream) { SetDword(stream, kPageCount, 0x40000000); },
       DescriptionFault::kCountTooLarge},
      {"binding count too large", [](Bytes& stream) { SetDword(stream, kBindingCount, 0xFFFFFFFF); },
       DescriptionFault::kCountTooLarge},
      {"binding count just too large", [](Bytes& stream) { SetDword(stream, kBindingCount, 3); },
       DescriptionFault::kCountTooLarge},
      {"cursor data longer than the entry", [](Bytes& stream) { SetDword(stream, kPageCount + 4, 200); },
       DescriptionFault::kRecordOverrun},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    Bytes stream = Fixture();
    row.breakIt(stream);
    EXPECT_EQ(ReadFault(stream), row.fault);
  }
}

// A crafted place or size far outside any screen is bounded as the common properties bound
// what is set: scaled or summed, it can then never leave a 32-bit number.
TEST(BrokenInput, ARectangleOutsideThePositionLimitIsBoundedWhenRead) {
  constexpr std::size_t kLeft = kFirstEntry + 4 + 24 + 2 + 4;
  Bytes stream = Fixture();
  SetDword(stream, kLeft, 0x7FFFFFFF);
  SetDword(stream, kLeft + 4, 0x80000000);
  SetDword(stream, kLeft + 8, 32627);
  SetDword(stream, kLeft + 12, static_cast<std::uint32_t>(-32628));
  std::vector<WindowRecord> windows;
  ASSERT_FALSE(ReadWindowDescription({stream.data(), stream.size()}, windows).Failed());
  const UnitRecord& unit = windows[0].units[0];
  EXPECT_EQ(unit.left, kUnitPositionLimit);
  EXPECT_EQ(unit.top, -kUnitPositionLimit);
  EXPECT_EQ(unit.width, kUnitPositionLimit);
  EXPECT_EQ(unit.height, -kUnitPositionLimit);
}

TEST(BrokenInput, AGapBetweenEntriesIsNoError) {
  // Entries need not follow each other; the writer closes the gap again.
  Bytes stream = Fixture();
  const std::size_t secondEntry = kFirstEntry + 4 + kRecordSize;
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(secondEntry), 5, 0xEE);
  SetDword(stream, kSecondOffset, DwordAt(stream, kSecondOffset) + 5);
  SetDword(stream, kListLength, DwordAt(stream, kListLength) + 5);
  std::vector<WindowRecord> windows;
  ASSERT_FALSE(ReadWindowDescription({stream.data(), stream.size()}, windows).Failed());
  Bytes written;
  ASSERT_FALSE(WriteWindowDescription(windows, written).Failed());
  EXPECT_EQ(written, Fixture());
}

TEST(BrokenInput, ErrorsSayWhere) {
  Bytes stream = Fixture();
  stream.push_back(0);
  std::vector<WindowRecord> windows;
  DescriptionError error = ReadWindowDescription({stream.data(), stream.size()}, windows);
  EXPECT_EQ(error.fault, DescriptionFault::kTrailingBytes);
  EXPECT_EQ(error.position, kFixtureSize);

  stream = Fixture();
  SetDword(stream, kSecondOffset, 0xFFFFFFFF);
  error = ReadWindowDescription({stream.data(), stream.size()}, windows);
  EXPECT_EQ(error.position, kSecondOffset);
}

TEST(BrokenInput, EveryCutOfTheToolsStreamIsAnError) {
  // The last window must end exactly at the end, so no shorter stream is whole.
  for (std::size_t length = 0; length < kWindowDescriptionLength; ++length) {
    std::vector<WindowRecord> windows;
    DescriptionError error = ReadWindowDescription({kWindowDescription, length}, windows);
    ASSERT_TRUE(error.Failed()) << "cut at " << length;
    ASSERT_LE(error.position, length) << "cut at " << length;
    ASSERT_TRUE(windows.empty());
  }
}

}  // namespace
