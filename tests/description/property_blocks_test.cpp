// Property blocks: defaults, versions, round trips and rejected blocks, for the blocks
// of the test description (built by tools/describe.py) and a few made here.
#include "description/property_blocks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "description/handler_table.h"
#include "tests/description/print_fault.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

ByteSpan SpanOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// Decodes a block and encodes the result again (at the highest version).
template <typename Properties, DescriptionError (*Decode)(ByteSpan, Properties&),
          DescriptionError (*Encode)(const Properties&, Bytes&)>
DescriptionError Reencode(ByteSpan block, Bytes& encoded) {
  Properties properties;
  DescriptionError error = Decode(block, properties);
  if (error.Failed()) return error;
  return Encode(properties, encoded);
}

template <typename Properties, DescriptionError (*Encode)(const Properties&, Bytes&)>
Bytes EncodeDefaults() {
  Bytes encoded;
  EXPECT_FALSE(Encode(Properties{}, encoded).Failed());
  return encoded;
}

struct Codec {
  std::uint32_t typeId;
  const char* name;
  DescriptionError (*reencode)(ByteSpan block, Bytes& encoded);
  Bytes (*defaults)();
};

#define CODEC(TypeId, Type)                                                                  \
  Codec {                                                                                    \
    TypeId, #Type, Reencode<Type##Properties, Decode##Type##Properties, Encode##Type##Properties>, \
        EncodeDefaults<Type##Properties, Encode##Type##Properties>                           \
  }

const Codec kCodecs[] = {
    CODEC(kWindowTypeId, Window),         CODEC(kEditBoxTypeId, EditBox), CODEC(kListBoxTypeId, ListBox),
    CODEC(kCommonDlgTypeId, CommonDlg),   CODEC(kPicBtnTypeId, PicBtn),   CODEC(kTransLabelTypeId, TransLabel),
    CODEC(kSuperBtnTypeId, SuperBtn),
};

const Codec& CodecOf(std::uint32_t typeId) {
  for (const Codec& codec : kCodecs) {
    if (codec.typeId == typeId) return codec;
  }
  throw std::runtime_error("no codec");
}

std::vector<WindowRecord> ToolWindows() {
  std::vector<WindowRecord> windows;
  EXPECT_FALSE(ReadWindowDescription({kWindowDescription, kWindowDescriptionLength}, windows).Failed());
  return windows;
}

const UnitRecord& ToolUnit(const std::vector<WindowRecord>& windows, std::uint32_t windowId, std::uint32_t unitId) {
  const WindowRecord* window = FindWindowRecord(windows, windowId);
  if (window == nullptr || FindUnitIndex(*window, unitId) < 0) throw std::runtime_error("no such unit");
  return window->units[static_cast<std::size_t>(FindUnitIndex(*window, unitId))];
}

std::uint32_t VersionOf(const Bytes& block) {
  ByteReader reader(block.data(), block.size());
  return reader.ReadUint32();
}

// Every block of the test description that is written at its type's highest version.
std::vector<const UnitRecord*> HighestVersionUnits(const std::vector<WindowRecord>& windows) {
  std::vector<const UnitRecord*> units;
  for (const WindowRecord& window : windows) {
    for (const UnitRecord& unit : window.units) {
      const PropertyBlockType* type = FindPropertyBlockType(unit.typeId);
      if (type != nullptr && !unit.propertyBlock.empty() && VersionOf(unit.propertyBlock) == type->highestVersion &&
          !type->check(PropertyBlockOf(unit)).Failed()) {
        units.push_back(&unit);
      }
    }
  }
  return units;
}

TEST(PropertyBlocks, EmptyBlockGivesEveryDefault) {
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    Bytes encoded;
    ASSERT_FALSE(codec.reencode({}, encoded).Failed());
    EXPECT_EQ(encoded, codec.defaults());
  }
}

TEST(PropertyBlocks, DefaultsOfTheToolAndOfTheProgramAgree) {
  // The fourth window of the test description has one block per type written by the
  // tool with every property left at the tool's default.
  std::vector<WindowRecord> windows = ToolWindows();
  const WindowRecord* defaults = FindWindowRecord(windows, 0x52010100);
  ASSERT_NE(defaults, nullptr);
  std::set<std::uint32_t> seen;
  for (const UnitRecord& unit : defaults->units) {
    const Codec& codec = CodecOf(unit.typeId);
    SCOPED_TRACE(codec.name);
    EXPECT_EQ(unit.propertyBlock, codec.defaults());
    seen.insert(unit.typeId);
  }
  EXPECT_EQ(seen.size(), std::size(kCodecs));
}

TEST(PropertyBlocks, DefaultsAreTheTypesOwn) {
  WindowProperties window;
  EXPECT_EQ(window.BorderStyle, 2);
  EXPECT_EQ(window.PictureMode, 1);
  EXPECT_EQ(window.BackColor, 0xFF000000u);
  EXPECT_EQ(window.ControlBox, 1);
  EXPECT_EQ(window.StartPosition, 1);
  EXPECT_EQ(window.EscCloses, 1);
  EXPECT_EQ(window.TaskbarButton, 1);
  EditBoxProperties editBox;
  EXPECT_EQ(editBox.Border, 1);
  EXPECT_EQ(editBox.BackColor, 0xFFFFFFu);
  EXPECT_EQ(editBox.HideSel, 1);
  EXPECT_EQ(editBox.PasswordChar, 42);
  EXPECT_EQ(editBox.AdjustMax, 100);
  ListBoxProperties listBox;
  EXPECT_EQ(listBox.RowSpacing, 1);
  EXPECT_EQ(listBox.CurrentIndex, -1);
  CommonDlgProperties commonDlg;
  EXPECT_EQ(commonDlg.FileMustExist, 1);
  EXPECT_EQ(commonDlg.OverwritePrompt, 1);
  EXPECT_EQ(commonDlg.PathMustExist, 1);
  EXPECT_EQ(PicBtnProperties{}.TransparentColor, 0xFF000000u);
  TransLabelProperties transLabel;
  EXPECT_EQ(transLabel.VAlign, 1);
  EXPECT_EQ(transLabel.Caption, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9");  // 透明标签
  SuperBtnProperties superBtn;
  EXPECT_EQ(superBtn.DrawBorder, 1);
  EXPECT_EQ(superBtn.DefaultColor, 1);
  EXPECT_EQ(superBtn.TransColorIn, 0xFF000000u);
  EXPECT_EQ(superBtn.TransColorOut, 0xFF000000u);
  EXPECT_EQ(superBtn.TransColorDisabled, 0xFF000000u);
  EXPECT_EQ(superBtn.caption, "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5");  // 超级按钮
}

TEST(PropertyBlocks, DecodingStartsFromTheDefaults) {
  std::vector<WindowRecord> windows = ToolWindows();
  ListBoxProperties list;
  ASSERT_FALSE(DecodeListBoxProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010014)), list).Failed());
  ASSERT_FALSE(list.Items.empty());
  ASSERT_FALSE(DecodeListBoxProperties({}, list).Failed());
  Bytes encoded;
  ASSERT_FALSE(EncodeListBoxProperties(list, encoded).Failed());
  EXPECT_EQ(encoded, CodecOf(kListBoxTypeId).defaults());
}

TEST(PropertyBlocks, ReadsTheStoredValues) {
  std::vector<WindowRecord> windows = ToolWindows();
  WindowProperties window;
  ASSERT_FALSE(DecodeWindowProperties(PropertyBlockOf(ToolUnit(windows, 0x52010001, 0x06010000)), window).Failed());
  EXPECT_EQ(window.Title, "\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA");  // 测试窗口
  EXPECT_EQ(window.HelpFile, "\xB0\xEF\xD6\xFA.hlp");       // 帮助.hlp
  EXPECT_EQ(window.PictureMode, 3);
  EXPECT_EQ(window.MinButton, 1);
  ASSERT_GE(window.Picture.size(), 2u);
  EXPECT_EQ(window.Picture[0], 0xFF);  // a JPEG file
  EXPECT_EQ(window.Picture[1], 0xD8);
  ASSERT_GE(window.Icon.size(), 4u);
  EXPECT_EQ(window.Icon[2], 1);  // an icon file

  ListBoxProperties list;
  ASSERT_FALSE(DecodeListBoxProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010014)), list).Failed());
  ASSERT_EQ(list.Items.size(), 5u);
  // 唐雨柔专用（提升功力2成）
  EXPECT_EQ(list.Items[0], "\xCC\xC6\xD3\xEA\xC8\xE1\xD7\xA8\xD3\xC3\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA6\xC1\xA6"
                           "2\xB3\xC9\xA3\xA9");
  EXPECT_EQ(list.Items[3], "");
  EXPECT_EQ(list.Items[4], "raw \x80\xFF bytes");
  EXPECT_EQ(list.ItemData, (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(list.RowSpacing, 8);
  EXPECT_EQ(list.TextColor, 0xFFFF00u);  // RGB(0, 255, 255) as 0x00BBGGRR
  EXPECT_EQ(list.BackColor, 0x800000u);  // RGB(0, 0, 128)
  EXPECT_EQ(list.CurrentIndex, 2);
  EXPECT_EQ(list.Property21, 1);
  ASSERT_EQ(list.Font.size(), kFontDescriptionLength);
  ByteReader font(list.Font.data(), list.Font.size());
  EXPECT_EQ(font.ReadInt32(), -16);  // height
  font.Skip(12);
  EXPECT_EQ(font.ReadInt32(), 400);  // weight
  EXPECT_EQ(font.ReadUint8(), 255);  // italic
  font.Skip(2);
  EXPECT_EQ(font.ReadUint8(), 134);  // character set
  font.Skip(4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.ReadBytes(32).data)),
            "\xBB\xAA\xCE\xC4\xBF\xAC\xCC\xE5");  // 华文楷体, zero-padded

  EditBoxProperties editBox;
  ASSERT_FALSE(DecodeEditBoxProperties(PropertyBlockOf(ToolUnit(windows, 0x52010001, 0x1601000A)), editBox).Failed());
  EXPECT_EQ(editBox.PasswordChar, 35);
  EXPECT_EQ(editBox.AdjustMin, -10);
  EXPECT_EQ(editBox.SelStart, -1);
  EXPECT_EQ(editBox.BackColor, 0xFF000000u);
  EXPECT_EQ(editBox.DataColumn, "\xC1\xD0");  // 列

  SuperBtnProperties superBtn;
  ASSERT_FALSE(DecodeSuperBtnProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x1601283C)), superBtn).Failed());
  EXPECT_EQ(superBtn.TransColorIn, 0x010101u);
  EXPECT_EQ(superBtn.TransColorOut, 0x020202u);
  EXPECT_EQ(superBtn.FgColorIn, 0x010000u);
  EXPECT_EQ(superBtn.BkColorFocus, 0xF1F0F0u);
  EXPECT_EQ(superBtn.caption, "");
  EXPECT_EQ(superBtn.ToolTip, "\xB7\xB5\xBB\xD8");  // 返回
  EXPECT_EQ(superBtn.TransColorDisabled, 0x030303u);
  EXPECT_FALSE(superBtn.PicDisabled.empty());
  EXPECT_EQ(superBtn.OverSound, superBtn.ClickSound);
}

TEST(PropertyBlocks, LowerVersionsLeaveNewerFieldsAtTheirDefaults) {
  std::vector<WindowRecord> windows = ToolWindows();

  WindowProperties window;  // version 3: no AlwaysOnTop, property 30 or ClassName
  ASSERT_FALSE(DecodeWindowProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x06010011)), window).Failed());
  EXPECT_EQ(window.ClientDrag, 1);
  EXPECT_EQ(window.Shape, 1);
  EXPECT_EQ(window.TaskbarButton, 1);
  EXPECT_EQ(window.AlwaysOnTop, 0);
  EXPECT_EQ(window.ClassName, "");
  EXPECT_EQ(window.Title, "\xB5\xDA\xB6\xFE\xB4\xB0\xBF\xDA");  // 第二窗口, read after the shorter run of dwords
  EXPECT_FALSE(window.Picture.empty());

  ListBoxProperties list;  // version 1: no data binding, no property 21
  ASSERT_FALSE(DecodeListBoxProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010016)), list).Failed());
  EXPECT_EQ(list.Items, (std::vector<std::string>{"\xBC\xD7", "\xD2\xD2"}));  // 甲, 乙
  EXPECT_EQ(list.DataSource, "");
  EXPECT_EQ(list.Property21, 0);

  EditBoxProperties editBox;  // version 0
  ASSERT_FALSE(DecodeEditBoxProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010017)), editBox).Failed());
  EXPECT_EQ(editBox.Content, "\xBE\xC9\xB0\xE6\xB1\xBE");  // 旧版本
  EXPECT_EQ(editBox.DataSource, "");

  SuperBtnProperties superBtn;  // version 1: no TransColorDisabled, no PicDisabled
  ASSERT_FALSE(DecodeSuperBtnProperties(PropertyBlockOf(ToolUnit(windows, 0x52010012, 0x16010015)), superBtn).Failed());
  EXPECT_FALSE(superBtn.PicOut.empty());
  EXPECT_EQ(superBtn.TransColorDisabled, 0xFF000000u);
  EXPECT_TRUE(superBtn.PicDisabled.empty());

  // Version 0 of the window: thirteen dwords, three blocks and two texts.
  Bytes block;
  ByteWriter writer(block);
  writer.WriteUint32(0);
  for (std::int32_t value = 100; value < 113; ++value) writer.WriteInt32(value);
  writer.WriteCounted(Bytes{});
  writer.WriteCounted(Bytes{});
  writer.WriteCounted(Bytes{9});
  writer.WriteCounted(std::string("t"));
  writer.WriteCounted(std::string("h"));
  ASSERT_FALSE(DecodeWindowProperties(SpanOf(block), window).Failed());
  EXPECT_EQ(window.BorderStyle, 100);
  EXPECT_EQ(window.HelpContext, 112);
  EXPECT_EQ(window.TaskbarButton, 1);
  EXPECT_EQ(window.ClientDrag, 0);
  EXPECT_EQ(window.Sound, Bytes{9});
  EXPECT_EQ(window.Title, "t");
  EXPECT_EQ(window.HelpFile, "h");
}

TEST(PropertyBlocks, HighestVersionBlocksEncodeToTheirOwnBytes) {
  std::vector<WindowRecord> windows = ToolWindows();
  std::set<std::uint32_t> types;
  for (const UnitRecord* unit : HighestVersionUnits(windows)) {
    const Codec& codec = CodecOf(unit->typeId);
    SCOPED_TRACE(std::string(codec.name) + " " + std::to_string(unit->unitId));
    Bytes encoded;
    ASSERT_FALSE(codec.reencode(PropertyBlockOf(*unit), encoded).Failed());
    EXPECT_EQ(encoded, unit->propertyBlock);
    types.insert(unit->typeId);
  }
  EXPECT_EQ(types.size(), std::size(kCodecs));  // every type took part
}

TEST(PropertyBlocks, VersionAboveTheHighestIsRejected) {
  for (const PropertyBlockType& type : kPropertyBlockTypes) {
    for (std::uint32_t version : {type.highestVersion + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(type.name) + " version " + std::to_string(version));
      // A complete block of the highest version with only its version changed.
      Bytes block = CodecOf(type.typeId).defaults();
      ByteWriter(block).PatchUint32(0, version);
      EXPECT_EQ(type.check(SpanOf(block)).fault, DescriptionFault::kVersionTooHigh);
    }
  }
  std::vector<WindowRecord> windows = ToolWindows();
  const UnitRecord& tooNew = ToolUnit(windows, 0x5201284F, 0x16012850);
  EXPECT_EQ(FindPropertyBlockType(tooNew.typeId)->check(PropertyBlockOf(tooNew)).fault,
            DescriptionFault::kVersionTooHigh);
}

TEST(PropertyBlocks, EveryCutOfABlockIsAnError) {
  std::vector<WindowRecord> windows = ToolWindows();
  for (const UnitRecord* unit : HighestVersionUnits(windows)) {
    const PropertyBlockType* type = FindPropertyBlockType(unit->typeId);
    SCOPED_TRACE(std::string(type->name) + " " + std::to_string(unit->unitId));
    for (std::size_t length = 1; length < unit->propertyBlock.size(); ++length) {
      DescriptionError error = type->check({unit->propertyBlock.data(), length});
      // Cut inside a list, the row count is what no longer fits.
      ASSERT_TRUE(error.fault == DescriptionFault::kTruncated || error.fault == DescriptionFault::kCountTooLarge)
          << "cut at " << length << ": " << DescriptionFaultName(error.fault);
      ASSERT_LE(error.position, length);
    }
  }
  const UnitRecord& cut = ToolUnit(windows, 0x5201284F, 0x16012851);
  EXPECT_EQ(FindPropertyBlockType(cut.typeId)->check(PropertyBlockOf(cut)).fault, DescriptionFault::kTruncated);
}

TEST(PropertyBlocks, BytesAfterTheLastFieldAreIgnored) {
  Bytes block = CodecOf(kPicBtnTypeId).defaults();
  block.push_back(7);
  PicBtnProperties properties;
  EXPECT_FALSE(DecodePicBtnProperties(SpanOf(block), properties).Failed());
}

// The list count is 16 bits, and 0xFFFF says a 32-bit count follows.
TEST(PropertyBlocks, ListCountsTakeTheLongFormFrom0xFFFF) {
  // version, eight dwords, empty Font and ItemData: the count sits at byte 44.
  constexpr std::size_t kCountPosition = 44;
  struct Case {
    std::size_t rows;
    std::size_t firstText;  // where the first row's text begins
  };
  for (const Case& row : {Case{0xFFFE, kCountPosition + 2}, Case{0xFFFF, kCountPosition + 6},
                          Case{0x10000, kCountPosition + 6}}) {
    SCOPED_TRACE(row.rows);
    ListBoxProperties list;
    list.Items.assign(row.rows, "x");
    Bytes block;
    ASSERT_FALSE(EncodeListBoxProperties(list, block).Failed());
    ByteReader reader(block.data(), block.size());
    reader.Skip(kCountPosition);
    std::uint32_t count = reader.ReadUint16();
    if (count == 0xFFFF) count = reader.ReadUint32();
    EXPECT_EQ(count, row.rows);
    EXPECT_EQ(reader.Position(), row.firstText);
    ListBoxProperties back;
    ASSERT_FALSE(DecodeListBoxProperties(SpanOf(block), back).Failed());
    EXPECT_EQ(back.Items.size(), row.rows);
  }
}

TEST(PropertyBlocks, ListCountsBeyondTheBlockAreRejected) {
  for (std::uint32_t count : {0x3u, 0xFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    Bytes block;
    ByteWriter writer(block);
    writer.WriteUint32(ListBoxProperties::kHighestVersion);
    for (int dword = 0; dword < 8; ++dword) writer.WriteUint32(0);
    writer.WriteCounted(Bytes{});
    writer.WriteCounted(Bytes{});
    if (count < 0xFFFF) {
      writer.WriteUint16(static_cast<std::uint16_t>(count));
    } else {
      writer.WriteUint16(0xFFFF);
      writer.WriteUint32(count);
    }
    writer.WriteCounted(std::string("only one row"));
    ListBoxProperties list;
    EXPECT_EQ(DecodeListBoxProperties(SpanOf(block), list).fault,
              count == 3 ? DescriptionFault::kTruncated : DescriptionFault::kCountTooLarge);
  }
}

TEST(PropertyBlocks, OnlyTheSevenTypesHaveLayouts) {
  EXPECT_EQ(FindPropertyBlockType(kMenuItemTypeId), nullptr);
  EXPECT_EQ(FindPropertyBlockType(0x00040001), nullptr);
  for (const Codec& codec : kCodecs) {
    const PropertyBlockType* type = FindPropertyBlockType(codec.typeId);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(VersionOf(codec.defaults()), type->highestVersion);
  }
}

}  // namespace
