// Property blocks: defaults, versions, round trips and rejected blocks, for the blocks
// of the test description (built by tools/describe.py) and a few made here. Each type's
// block is the one its own file defines.
#include "description/property_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "description/handler_table.h"
#include "tests/description/print_fault.h"
#include "tests/support/stored_blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps the vector's storage as a span; the span is usable only while the vector lives and is not
// resized.
ByteSpan SpanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// A type with no layout throws, so the test fails with a message instead of going through a null
// pointer.
const PropertyBlockType& TypeOf(std::uint32_t typeId) {
  const PropertyBlockType* type = FindStoredBlockType(typeId);
  if (type == nullptr) throw std::runtime_error("no stored block");
  return *type;
}

// Decodes a block and encodes the result again (at the highest version).
DescriptionError Reencode(const PropertyBlockType& type, ByteSpan block, Bytes& encoded) {
  StoredValues values;
  // Decode fills the named values. On failure the error is returned before encode runs, so
  // `encoded` is left as it was.
  DescriptionError error = type.decode(block, values);
  if (error.Failed()) return error;
  // Encode always writes the highest version, so only a block that is already at that version can
  // come back byte for byte. That is why the round-trip tests take their blocks from
  // HighestVersionUnits.
  return type.encode(values, encoded);
}

// An empty span decodes to every default, so this returns a complete default block at the highest
// version. A failure is recorded as a non-fatal expectation, and whatever bytes were written are
// still returned.
Bytes EncodeDefaults(const PropertyBlockType& type) {
  Bytes encoded;
  EXPECT_FALSE(Reencode(type, {}, encoded).Failed());
  return encoded;
}

// A missing name throws with the name in the message, so a misspelt field fails the test instead
// of reading through null.
const StoredValue& ValueOf(const StoredValues& values, const char* name) {
  const StoredValue* value = FindStoredValue(values, name);
  if (value == nullptr) throw std::runtime_error(std::string("no field ") + name);
  return *value;
}
// Each accessor reads one member of the stored value. Number serves integer, word and character
// fields, Text serves text, BytesOf serves byte blocks and Rows serves row lists.
std::int64_t Number(const StoredValues& values, const char* name) { return ValueOf(values, name).number; }
const std::string& Text(const StoredValues& values, const char* name) { return ValueOf(values, name).text; }
const Bytes& BytesOf(const StoredValues& values, const char* name) { return ValueOf(values, name).bytes; }
const std::vector<std::string>& Rows(const StoredValues& values, const char* name) {
  return ValueOf(values, name).rows;
}

// Parses the description compiled into the test. A parse failure is reported, but the windows read
// so far are still returned.
std::vector<WindowRecord> ToolWindows() {
  std::vector<WindowRecord> windows;
  EXPECT_FALSE(ReadWindowDescription({kWindowDescription, kWindowDescriptionLength}, windows).Failed());
  return windows;
}

const UnitRecord& ToolUnit(const std::vector<WindowRecord>& windows, std::uint32_t windowId, std::uint32_t unitId) {
  const WindowRecord* window = FindWindowRecord(windows, windowId);
  // FindUnitIndex gives a negative index for a unit that is absent, so the check must come before
  // the index is cast and used.
  if (window == nullptr || FindUnitIndex(*window, unitId) < 0) throw std::runtime_error("no such unit");
  return window->units[static_cast<std::size_t>(FindUnitIndex(*window, unitId))];
}

// Reads the leading 32-bit word, which holds the block's version.
std::uint32_t VersionOf(const Bytes& block) {
  ByteReader reader(block.data(), block.size());
  return reader.ReadUint32();
}

// Every block of the test description that is written at its type's highest version.
std::vector<const UnitRecord*> HighestVersionUnits(const std::vector<WindowRecord>& windows) {
  std::vector<const UnitRecord*> units;
  for (const WindowRecord& window : windows) {
    for (const UnitRecord& unit : window.units) {
      const PropertyBlockType* type = FindStoredBlockType(unit.typeId);
      // A unit is kept only if its type has a layout, its block is non-empty, its version equals
      // the type's highest and check accepts it. This drops the deliberately too-new and cut
      // blocks, which would otherwise break the round-trip and cut tests.
      if (type != nullptr && !unit.propertyBlock.empty() && VersionOf(unit.propertyBlock) == type->highestVersion &&
          !type->check(PropertyBlockOf(unit)).Failed()) {
        units.push_back(&unit);
      }
    }
  }
  return units;
}

TEST(PropertyBlocks, EmptyBlockGivesEveryDefault) {
  for (const PropertyBlockType* type : kStoredBlockTypes) {
    SCOPED_TRACE(type->name);
    // Decoding nothing and encoding the result must give the same bytes as encoding with no value
    // named. In other words, the defaults decode fills in are the ones encode falls back to.
    StoredValues values;
    ASSERT_FALSE(type->decode({}, values).Failed());
    Bytes encoded;
    ASSERT_FALSE(type->encode(values, encoded).Failed());
    // Nothing named: every field at its default.
    Bytes defaults;
    ASSERT_FALSE(type->encode({}, defaults).Failed());
    EXPECT_EQ(encoded, defaults);
  }
}

TEST(PropertyBlocks, DefaultsOfTheToolAndOfTheProgramAgree) {
  // The fourth window of the test description has one block per type written by the
  // tool with every property left at the tool's default.
  std::vector<WindowRecord> windows = ToolWindows();
  const WindowRecord* defaults = FindWindowRecord(windows, 0x52010100);
  ASSERT_NE(defaults, nullptr);
  // The set counts distinct type ids. Comparing its size with the number of layout types shows
  // that the window holds a default block for every type.
  std::set<std::uint32_t> seen;
  for (const UnitRecord& unit : defaults->units) {
    const PropertyBlockType& type = TypeOf(unit.typeId);
    SCOPED_TRACE(type.name);
    // The tool's default block must equal the program's default block byte for byte, version word
    // included.
    EXPECT_EQ(unit.propertyBlock, EncodeDefaults(type));
    seen.insert(unit.typeId);
  }
  EXPECT_EQ(seen.size(), std::size(kStoredBlockTypes));
}

TEST(PropertyBlocks, DefaultsAreTheTypesOwn) {
  // Each expected value is the default from that type's own field table. A default that was
  // missing or taken from another type would read as zero here.
  StoredValues window;
  ASSERT_FALSE(kWindowStoredBlock.decode({}, window).Failed());
  EXPECT_EQ(Number(window, "BorderStyle"), 2);
  EXPECT_EQ(Number(window, "PictureMode"), 1);
  EXPECT_EQ(Number(window, "BackColor"), 0xFF000000u);
  EXPECT_EQ(Number(window, "ControlBox"), 1);
  EXPECT_EQ(Number(window, "StartPosition"), 1);
  EXPECT_EQ(Number(window, "EscCloses"), 1);
  EXPECT_EQ(Number(window, "TaskbarButton"), 1);
  StoredValues editBox;
  ASSERT_FALSE(kEditBoxStoredBlock.decode({}, editBox).Failed());
  EXPECT_EQ(Number(editBox, "Border"), 1);
  EXPECT_EQ(Number(editBox, "BackColor"), 0xFFFFFFu);
  EXPECT_EQ(Number(editBox, "HideSel"), 1);
  EXPECT_EQ(Number(editBox, "PasswordChar"), 42);
  EXPECT_EQ(Number(editBox, "AdjustMax"), 100);
  StoredValues listBox;
  ASSERT_FALSE(kListBoxStoredBlock.decode({}, listBox).Failed());
  EXPECT_EQ(Number(listBox, "RowSpacing"), 1);
  EXPECT_EQ(Number(listBox, "CurrentIndex"), -1);
  StoredValues commonDlg;
  ASSERT_FALSE(kCommonDlgStoredBlock.decode({}, commonDlg).Failed());
  EXPECT_EQ(Number(commonDlg, "FileMustExist"), 1);
  EXPECT_EQ(Number(commonDlg, "OverwritePrompt"), 1);
  EXPECT_EQ(Number(commonDlg, "PathMustExist"), 1);
  StoredValues picBtn;
  ASSERT_FALSE(kPicBtnStoredBlock.decode({}, picBtn).Failed());
  EXPECT_EQ(Number(picBtn, "TransparentColor"), 0xFF000000u);
  StoredValues transLabel;
  ASSERT_FALSE(kTransLabelStoredBlock.decode({}, transLabel).Failed());
  EXPECT_EQ(Number(transLabel, "VAlign"), 1);
  EXPECT_EQ(Text(transLabel, "Caption"), "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9");  // 透明标签
  StoredValues superBtn;
  ASSERT_FALSE(kSuperBtnStoredBlock.decode({}, superBtn).Failed());
  EXPECT_EQ(Number(superBtn, "DrawBorder"), 1);
  EXPECT_EQ(Number(superBtn, "DefaultColor"), 1);
  EXPECT_EQ(Number(superBtn, "TransColorIn"), 0xFF000000u);
  EXPECT_EQ(Number(superBtn, "TransColorOut"), 0xFF000000u);
  EXPECT_EQ(Number(superBtn, "TransColorDisabled"), 0xFF000000u);
  EXPECT_EQ(Text(superBtn, "caption"), "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5");  // 超级按钮
}

TEST(PropertyBlocks, DecodingStartsFromTheDefaults) {
  std::vector<WindowRecord> windows = ToolWindows();
  StoredValues list;
  // This first decode fills Items with rows, so the second decode into the same values below has
  // stale data to clear.
  ASSERT_FALSE(kListBoxStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010014)), list).Failed());
  ASSERT_FALSE(Rows(list, "Items").empty());
  // Decoding an empty block into the same values must reset every field, not merge with the
  // earlier result. If the rows survived, the encoding would differ from the default block.
  ASSERT_FALSE(kListBoxStoredBlock.decode({}, list).Failed());
  Bytes encoded;
  ASSERT_FALSE(kListBoxStoredBlock.encode(list, encoded).Failed());
  EXPECT_EQ(encoded, EncodeDefaults(kListBoxStoredBlock));
}

TEST(PropertyBlocks, ReadsTheStoredValues) {
  std::vector<WindowRecord> windows = ToolWindows();
  StoredValues window;
  ASSERT_FALSE(kWindowStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010001, 0x06010000)), window).Failed());
  EXPECT_EQ(Text(window, "Title"), "\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA");  // 测试窗口
  EXPECT_EQ(Text(window, "HelpFile"), "\xB0\xEF\xD6\xFA.hlp");       // 帮助.hlp
  EXPECT_EQ(Number(window, "PictureMode"), 3);
  EXPECT_EQ(Number(window, "MinButton"), 1);
  const Bytes& picture = BytesOf(window, "Picture");
  ASSERT_GE(picture.size(), 2u);
  EXPECT_EQ(picture[0], 0xFF);  // a JPEG file
  EXPECT_EQ(picture[1], 0xD8);
  const Bytes& icon = BytesOf(window, "Icon");
  ASSERT_GE(icon.size(), 4u);
  EXPECT_EQ(icon[2], 1);  // an icon file

  StoredValues list;
  ASSERT_FALSE(kListBoxStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010014)), list).Failed());
  const std::vector<std::string>& items = Rows(list, "Items");
  ASSERT_EQ(items.size(), 5u);
  // 唐雨柔专用（提升功力2成）
  EXPECT_EQ(items[0], "\xCC\xC6\xD3\xEA\xC8\xE1\xD7\xA8\xD3\xC3\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA6\xC1\xA6"
                      "2\xB3\xC9\xA3\xA9");
  EXPECT_EQ(items[3], "");
  EXPECT_EQ(items[4], "raw \x80\xFF bytes");
  // ItemData is compared as raw bytes, exactly as stored in the block.
  EXPECT_EQ(BytesOf(list, "ItemData"), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Number(list, "RowSpacing"), 8);
  EXPECT_EQ(Number(list, "TextColor"), 0xFFFF00u);  // RGB(0, 255, 255) as 0x00BBGGRR
  EXPECT_EQ(Number(list, "BackColor"), 0x800000u);  // RGB(0, 0, 128)
  EXPECT_EQ(Number(list, "CurrentIndex"), 2);
  EXPECT_EQ(Number(list, "Property21"), 1);
  const Bytes& listFont = BytesOf(list, "Font");
  // The font is a fixed-length record. The reads and skips below step through it: height at offset
  // 0, skip to 16 for the weight, italic at 20, skip to 23 for the character set, skip to 28 for
  // the 32-byte face name.
  ASSERT_EQ(listFont.size(), kFontDescriptionLength);
  ByteReader font(listFont.data(), listFont.size());
  EXPECT_EQ(font.ReadInt32(), -16);  // height
  font.Skip(12);
  EXPECT_EQ(font.ReadInt32(), 400);  // weight
  EXPECT_EQ(font.ReadUint8(), 255);  // italic
  font.Skip(2);
  EXPECT_EQ(font.ReadUint8(), 134);  // character set
  font.Skip(4);
  // Building the string from a char pointer stops at the first zero byte, so the padding after the
  // face name is dropped.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.ReadBytes(32).data)),
            "\xBB\xAA\xCE\xC4\xBF\xAC\xCC\xE5");  // 华文楷体, zero-padded

  StoredValues editBox;
  ASSERT_FALSE(
      kEditBoxStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010001, 0x1601000A)), editBox).Failed());
  // These values all differ from the edit box defaults, which shows they were read from the block.
  EXPECT_EQ(Number(editBox, "PasswordChar"), 35);
  EXPECT_EQ(Number(editBox, "AdjustMin"), -10);
  EXPECT_EQ(Number(editBox, "SelStart"), -1);
  EXPECT_EQ(Number(editBox, "BackColor"), 0xFF000000u);
  EXPECT_EQ(Text(editBox, "DataColumn"), "\xC1\xD0");  // 列

  StoredValues superBtn;
  ASSERT_FALSE(
      kSuperBtnStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x1601283C)), superBtn).Failed());
  EXPECT_EQ(Number(superBtn, "TransColorIn"), 0x010101u);
  EXPECT_EQ(Number(superBtn, "TransColorOut"), 0x020202u);
  EXPECT_EQ(Number(superBtn, "FgColorIn"), 0x010000u);
  EXPECT_EQ(Number(superBtn, "BkColorFocus"), 0xF1F0F0u);
  EXPECT_EQ(Text(superBtn, "caption"), "");
  EXPECT_EQ(Text(superBtn, "ToolTip"), "\xB7\xB5\xBB\xD8");  // 返回
  EXPECT_EQ(Number(superBtn, "TransColorDisabled"), 0x030303u);
  EXPECT_FALSE(BytesOf(superBtn, "PicDisabled").empty());
  EXPECT_EQ(BytesOf(superBtn, "OverSound"), BytesOf(superBtn, "ClickSound"));
}

TEST(PropertyBlocks, LowerVersionsLeaveNewerFieldsAtTheirDefaults) {
  std::vector<WindowRecord> windows = ToolWindows();

  StoredValues window;  // version 3: no AlwaysOnTop, property 30 or ClassName
  // `window` is reused below for the hand-built block. That works only because each decode starts
  // again from the defaults.
  ASSERT_FALSE(kWindowStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x06010011)), window).Failed());
  EXPECT_EQ(Number(window, "ClientDrag"), 1);
  EXPECT_EQ(Number(window, "Shape"), 1);
  EXPECT_EQ(Number(window, "TaskbarButton"), 1);
  // AlwaysOnTop and ClassName arrive after version 3, so they keep their defaults even though the
  // earlier fields were read.
  EXPECT_EQ(Number(window, "AlwaysOnTop"), 0);
  EXPECT_EQ(Text(window, "ClassName"), "");
  // 第二窗口, read after the shorter run of dwords
  EXPECT_EQ(Text(window, "Title"), "\xB5\xDA\xB6\xFE\xB4\xB0\xBF\xDA");
  EXPECT_FALSE(BytesOf(window, "Picture").empty());

  StoredValues list;  // version 1: no data binding, no property 21
  // A version 1 list block stops before the data-binding fields, so DataSource and Property21 stay
  // at their defaults.
  ASSERT_FALSE(kListBoxStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010016)), list).Failed());
  EXPECT_EQ(Rows(list, "Items"), (std::vector<std::string>{"\xBC\xD7", "\xD2\xD2"}));  // 甲, 乙
  EXPECT_EQ(Text(list, "DataSource"), "");
  EXPECT_EQ(Number(list, "Property21"), 0);

  StoredValues editBox;  // version 0
  ASSERT_FALSE(
      kEditBoxStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010017)), editBox).Failed());
  EXPECT_EQ(Text(editBox, "Content"), "\xBE\xC9\xB0\xE6\xB1\xBE");  // 旧版本
  EXPECT_EQ(Text(editBox, "DataSource"), "");

  StoredValues superBtn;  // version 1: no TransColorDisabled, no PicDisabled
  ASSERT_FALSE(
      kSuperBtnStoredBlock.decode(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010015)), superBtn).Failed());
  EXPECT_FALSE(BytesOf(superBtn, "PicOut").empty());
  // TransColorDisabled is absent at version 1, so it keeps the type's default rather than zero.
  EXPECT_EQ(Number(superBtn, "TransColorDisabled"), 0xFF000000u);
  EXPECT_TRUE(BytesOf(superBtn, "PicDisabled").empty());

  // Version 0 of the window: thirteen dwords, three blocks and two texts.
  Bytes block;
  ByteWriter writer(block);
  // Version 0 lays out thirteen 32-bit values, then three counted byte blocks, then two counted
  // texts.
  writer.WriteUint32(0);
  // The values 100 to 112 fill the thirteen dwords in stored order. So the first field,
  // BorderStyle, reads 100 and the thirteenth, HelpContext, reads 112.
  for (std::int32_t value = 100; value < 113; ++value) writer.WriteInt32(value);
  writer.WriteCounted(Bytes{});
  writer.WriteCounted(Bytes{});
  // The third counted block lands in Sound, which is how the decoder's field order is checked.
  writer.WriteCounted(Bytes{9});
  writer.WriteCounted(std::string("t"));
  writer.WriteCounted(std::string("h"));
  ASSERT_FALSE(kWindowStoredBlock.decode(SpanOf(block), window).Failed());
  EXPECT_EQ(Number(window, "BorderStyle"), 100);
  EXPECT_EQ(Number(window, "HelpContext"), 112);
  // TaskbarButton keeps its default of 1, and ClientDrag its default of 0, because version 0
  // stores neither.
  EXPECT_EQ(Number(window, "TaskbarButton"), 1);
  EXPECT_EQ(Number(window, "ClientDrag"), 0);
  EXPECT_EQ(BytesOf(window, "Sound"), Bytes{9});
  EXPECT_EQ(Text(window, "Title"), "t");
  EXPECT_EQ(Text(window, "HelpFile"), "h");
}

TEST(PropertyBlocks, HighestVersionBlocksEncodeToTheirOwnBytes) {
  std::vector<WindowRecord> windows = ToolWindows();
  std::set<std::uint32_t> types;
  // Every valid highest-version block in the test description must re-encode to exactly its stored
  // bytes. Field order, widths and counted lengths are all checked this way.
  for (const UnitRecord* unit : HighestVersionUnits(windows)) {
    const PropertyBlockType& type = TypeOf(unit->typeId);
    SCOPED_TRACE(std::string(type.name) + " " + std::to_string(unit->unitId));
    Bytes encoded;
    ASSERT_FALSE(Reencode(type, PropertyBlockOf(*unit), encoded).Failed());
    EXPECT_EQ(encoded, unit->propertyBlock);
    types.insert(unit->typeId);
  }
  EXPECT_EQ(types.size(), std::size(kStoredBlockTypes));  // every type took part
}

TEST(PropertyBlocks, VersionAboveTheHighestIsRejected) {
  for (const PropertyBlockType* type : kStoredBlockTypes) {
    // highestVersion + 1 is the first version that must be refused. 0x80000000 and 0xFFFFFFFF
    // would be negative if read as signed numbers, yet they must still count as too high.
    for (std::uint32_t version : {type->highestVersion + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(type->name) + " version " + std::to_string(version));
      // A complete block of the highest version with only its version changed.
      Bytes block = EncodeDefaults(*type);
      // Overwrites only the first four bytes, the version word, and leaves the rest of the valid
      // default block as it was.
      ByteWriter(block).PatchUint32(0, version);
      EXPECT_EQ(type->check(SpanOf(block)).fault, DescriptionFault::kVersionTooHigh);
    }
  }
  std::vector<WindowRecord> windows = ToolWindows();
  // This block in the test description is stored with a version above its type's highest.
  const UnitRecord& tooNew = ToolUnit(windows, 0x5201284F, 0x16012850);
  EXPECT_EQ(FindStoredBlockType(tooNew.typeId)->check(PropertyBlockOf(tooNew)).fault,
            DescriptionFault::kVersionTooHigh);
}

TEST(PropertyBlocks, EveryCutOfABlockIsAnError) {
  std::vector<WindowRecord> windows = ToolWindows();
  for (const UnitRecord* unit : HighestVersionUnits(windows)) {
    const PropertyBlockType* type = FindStoredBlockType(unit->typeId);
    SCOPED_TRACE(std::string(type->name) + " " + std::to_string(unit->unitId));
    // Every prefix from one byte up to one short of the whole block is tried. Length zero is left
    // out because an empty block is valid and gives the defaults.
    for (std::size_t length = 1; length < unit->propertyBlock.size(); ++length) {
      DescriptionError error = type->check({unit->propertyBlock.data(), length});
      // Cut inside a list, the row count is what no longer fits.
      ASSERT_TRUE(error.fault == DescriptionFault::kTruncated || error.fault == DescriptionFault::kCountTooLarge)
          << "cut at " << length << ": " << DescriptionFaultName(error.fault);
      // The reported position must never lie beyond the bytes that were given.
      ASSERT_LE(error.position, length);
    }
  }
  const UnitRecord& cut = ToolUnit(windows, 0x5201284F, 0x16012851);
  // This block in the test description is stored short, and check must say so.
  EXPECT_EQ(FindStoredBlockType(cut.typeId)->check(PropertyBlockOf(cut)).fault, DescriptionFault::kTruncated);
}

TEST(PropertyBlocks, BytesAfterTheLastFieldAreIgnored) {
  Bytes block = EncodeDefaults(kPicBtnStoredBlock);
  // One extra byte after a complete default block must not make decode fail.
  block.push_back(7);
  StoredValues properties;
  EXPECT_FALSE(kPicBtnStoredBlock.decode(SpanOf(block), properties).Failed());
}

// The list count is 16 bits, and 0xFFFF says a 32-bit count follows.
TEST(PropertyBlocks, ListCountsTakeTheLongFormFrom0xFFFF) {
  // version, eight dwords, empty Font and ItemData: the count sits at byte 44.
  constexpr std::size_t kCountPosition = 44;
  // Each case gives a row count and the byte offset where the first row's length should begin.
  struct Case {
    std::size_t rows;
    std::size_t firstText;  // where the first row's text begins
  };
  // The offset 44 is 4 (version) + 32 (eight dwords) + 4 + 4 (the length words of the empty Font
  // and ItemData). 0xFFFE fits the short form, so text begins at 46. 0xFFFF itself is the marker,
  // so it needs the long form: 44 + 2 + 4 = 50. 0x10000 is too big for 16 bits and also ends at
  // 50.
  for (const Case& row : {Case{0xFFFE, kCountPosition + 2}, Case{0xFFFF, kCountPosition + 6},
                          Case{0x10000, kCountPosition + 6}}) {
    SCOPED_TRACE(row.rows);
    StoredValues list;
    ASSERT_FALSE(kListBoxStoredBlock.decode({}, list).Failed());
    // FindStoredValue returns a pointer into the values, so the rows can be replaced in place
    // before encoding.
    FindStoredValue(list, "Items")->rows.assign(row.rows, "x");
    Bytes block;
    ASSERT_FALSE(kListBoxStoredBlock.encode(list, block).Failed());
    ByteReader reader(block.data(), block.size());
    reader.Skip(kCountPosition);
    std::uint32_t count = reader.ReadUint16();
    // Mirrors the rule the encoder must follow: a short count of 0xFFFF means a 32-bit count comes
    // next.
    if (count == 0xFFFF) count = reader.ReadUint32();
    EXPECT_EQ(count, row.rows);
    EXPECT_EQ(reader.Position(), row.firstText);
    StoredValues back;
    ASSERT_FALSE(kListBoxStoredBlock.decode(SpanOf(block), back).Failed());
    EXPECT_EQ(Rows(back, "Items").size(), row.rows);
  }
}

TEST(PropertyBlocks, ListCountsBeyondTheBlockAreRejected) {
  // After the count there are 16 bytes: a 4-byte length and 12 text bytes. Three rows need at
  // least 12 bytes, so the count is plausible and the read simply runs out, giving kTruncated.
  // 0xFFFE and 0xFFFFFFFF ask for more rows than 16 bytes could ever hold, giving kCountTooLarge.
  for (std::uint32_t count : {0x3u, 0xFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    Bytes block;
    ByteWriter writer(block);
    writer.WriteUint32(kListBoxStoredBlock.highestVersion);
    for (int dword = 0; dword < 8; ++dword) writer.WriteUint32(0);
    writer.WriteCounted(Bytes{});
    writer.WriteCounted(Bytes{});
    // Counts below 0xFFFF are written in the short form. Larger ones are written as the 0xFFFF
    // marker followed by a 32-bit count.
    if (count < 0xFFFF) {
      writer.WriteUint16(static_cast<std::uint16_t>(count));
    } else {
      writer.WriteUint16(0xFFFF);
      writer.WriteUint32(count);
    }
    writer.WriteCounted(std::string("only one row"));
    StoredValues list;
    EXPECT_EQ(kListBoxStoredBlock.decode(SpanOf(block), list).fault,
              count == 3 ? DescriptionFault::kTruncated : DescriptionFault::kCountTooLarge);
  }
}

// A list on its own, as property values hand it over, is the same bytes as in a block.
TEST(TextList, IsTheBytesOfTheStoredField) {
  struct Case {
    std::vector<std::string> texts;
    Bytes bytes;
  };
  // The list is a 16-bit count followed, for each text, by a 32-bit length and the text's bytes.
  // Both numbers are stored low byte first, as the bytes below show.
  const Case cases[] = {
      {{}, {0, 0}},
      {{""}, {1, 0, 0, 0, 0, 0}},
      {{"ab", "\xB6\xFE"}, {2, 0, 2, 0, 0, 0, 'a', 'b', 2, 0, 0, 0, 0xB6, 0xFE}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.texts.size());
    EXPECT_EQ(EncodeTextList(row.texts), row.bytes);
    // Starting with a leftover row shows that decoding replaces the list rather than appending to
    // it.
    std::vector<std::string> back = {"left over"};
    EXPECT_TRUE(DecodeTextList(SpanOf(row.bytes), back));
    EXPECT_EQ(back, row.texts);
  }
  // These counts bracket the switch from the short to the long count form.
  for (std::size_t count : {std::size_t{0xFFFE}, std::size_t{0xFFFF}, std::size_t{0x10000}}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> texts(count, "x");
    StoredValues list;
    ASSERT_FALSE(kListBoxStoredBlock.decode({}, list).Failed());
    FindStoredValue(list, "Items")->rows = texts;
    Bytes block;
    ASSERT_FALSE(kListBoxStoredBlock.encode(list, block).Failed());
    const Bytes encoded = EncodeTextList(texts);
    // version, eight dwords, empty Font and ItemData: the list starts at byte 44.
    ASSERT_GE(block.size(), 44 + encoded.size());
    // The list inside the block must be exactly the standalone encoding, starting at byte 44.
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), block.begin() + 44));
    std::vector<std::string> back;
    EXPECT_TRUE(DecodeTextList(SpanOf(encoded), back));
    EXPECT_EQ(back, texts);
  }
}

TEST(TextList, BrokenListsAreRefusedAndLeaveNoRows) {
  // Each broken list must be refused, and must leave the output empty instead of holding partial
  // rows or the old contents. The last case has a count of one but only two of the four length
  // bytes.
  const Bytes cases[] = {
      {1},                                   // half a count
      {0xFF, 0xFF, 1, 0},                    // half a long count
      {3, 0, 1, 0, 0, 0, 'a'},               // fewer texts than counted
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // a count no bytes could hold
      {1, 0, 5, 0, 0, 0, 'a', 'b'},          // a text cut short
      {1, 0, 2, 0},                          // a length cut short
  };
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    std::vector<std::string> texts = {"left over"};
    EXPECT_FALSE(DecodeTextList(SpanOf(bytes), texts));
    EXPECT_TRUE(texts.empty());
  }
}

TEST(PropertyBlocks, OnlyTheSevenTypesHaveLayouts) {
  // A menu item has no block layout, so the lookup gives null.
  EXPECT_EQ(FindStoredBlockType(kMenuItemTypeId), nullptr);
  EXPECT_EQ(FindStoredBlockType(0x00040001), nullptr);
  // The lookup must return the very table entry, and each default block must start with that
  // type's highest version.
  for (const PropertyBlockType* block : kStoredBlockTypes) {
    const PropertyBlockType* type = FindStoredBlockType(block->typeId);
    ASSERT_EQ(type, block);
    EXPECT_EQ(VersionOf(EncodeDefaults(*type)), type->highestVersion);
  }
}

}  // namespace
