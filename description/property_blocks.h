#pragma once
// The stored property block of each control type: a dword version, then the type's
// fields in a fixed order. An empty block gives every property its default; a lower
// version leaves the fields it lacks at their defaults; a version above the type's
// highest (compared unsigned) or a block that ends inside a field is an error value.
// Blocks are always written at the type's highest version.
//
// Members carry the property names of the types' property tables. Dwords are kept as
// stored (booleans and choices included), so encoding what was decoded at the highest
// version gives back the same bytes; clamping is the control's business.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "description/description.h"

// A font is a byte block of exactly this many bytes (the system's logical-font record);
// a block of any other length means the default GUI font.
constexpr std::size_t kFontDescriptionLength = 60;
// The colour value that stands for the system's default colour of its place.
constexpr std::uint32_t kDefaultColour = 0xFF000000;

struct WindowProperties {
  static constexpr std::uint32_t kHighestVersion = 6;
  std::int32_t BorderStyle = 2;
  std::int32_t PictureMode = 1;
  std::uint32_t BackColor = kDefaultColour;
  std::int32_t MaxButton = 0;
  std::int32_t MinButton = 0;
  std::int32_t ControlBox = 1;
  std::int32_t StartPosition = 1;
  std::int32_t Movable = 1;
  std::int32_t SoundMode = 0;
  std::int32_t EnterMovesFocus = 0;
  std::int32_t EscCloses = 1;
  std::int32_t F1Help = 0;
  std::int32_t HelpContext = 0;
  std::int32_t TaskbarButton = 1;  // version 2
  std::int32_t ClientDrag = 0;     // version 3
  std::int32_t Shape = 0;          // version 3
  std::int32_t AlwaysOnTop = 0;    // version 4
  std::int32_t Property30 = 0;     // version 5; a boolean without a name
  std::string ClassName;           // version 6; empty means "QPWindow"
  std::vector<std::uint8_t> Picture;
  std::vector<std::uint8_t> Icon;
  std::vector<std::uint8_t> Sound;
  std::string Title;
  std::string HelpFile;
};

struct EditBoxProperties {
  static constexpr std::uint32_t kHighestVersion = 2;
  std::int32_t Border = 1;
  std::uint32_t TextColor = 0;
  std::uint32_t BackColor = 0xFFFFFF;
  std::int32_t HideSel = 1;
  std::int32_t MaxLength = 0;
  std::int32_t MultiLine = 0;
  std::int32_t ScrollBars = 0;
  std::int32_t Alignment = 0;
  std::int32_t InputMode = 0;
  std::uint16_t PasswordChar = 42;  // '*'
  std::int32_t CaseConversion = 0;
  std::int32_t Adjuster = 0;
  std::int32_t AdjustMin = 0;
  std::int32_t AdjustMax = 100;
  std::int32_t SelStart = 0;
  std::int32_t SelLength = 0;
  std::vector<std::uint8_t> Font;
  std::string Content;
  std::string DataSource;  // version 2
  std::string DataColumn;  // version 2
};

struct ListBoxProperties {
  static constexpr std::uint32_t kHighestVersion = 3;
  std::int32_t Border = 1;
  std::int32_t Sorted = 0;
  std::int32_t MultiColumn = 0;
  std::int32_t RowSpacing = 1;
  std::uint32_t TextColor = 0;
  std::uint32_t BackColor = 0xFFFFFF;
  std::int32_t ExtendedSelect = 0;
  std::int32_t CurrentIndex = -1;
  std::vector<std::uint8_t> Font;
  std::vector<std::uint8_t> ItemData;  // one dword per row from the first row on
  std::vector<std::string> Items;
  std::string DataSource;  // version 2
  std::string DataColumn;  // version 2
  std::int32_t Property21 = 0;  // version 3; a boolean without a name
};

struct CommonDlgProperties {
  static constexpr std::uint32_t kHighestVersion = 1;
  std::int32_t DialogType = 0;
  std::int32_t FilterIndex = 0;
  std::int32_t CreatePrompt = 0;
  std::int32_t FileMustExist = 1;
  std::int32_t OverwritePrompt = 1;
  std::int32_t PathMustExist = 1;
  std::int32_t NoChangeDir = 0;
  std::uint32_t FontColor = 0;
  std::int32_t FontBold = 0;
  std::int32_t FontItalic = 0;
  std::int32_t FontStrikeOut = 0;
  std::int32_t FontUnderline = 0;
  std::int32_t FontSize = 0;
  std::int32_t HelpCommand = 0;
  std::int32_t HelpContext = 0;
  std::string Title;
  std::string FileName;
  std::string Filter;
  std::string InitialDir;
  std::string DefaultExt;
  std::string FontName;
  std::string HelpFile;
};

struct PicBtnProperties {
  static constexpr std::uint32_t kHighestVersion = 1;
  std::int32_t ButtonType = 0;
  std::int32_t IsDown = 0;
  std::uint32_t TransparentColor = kDefaultColour;  // the default value: no transparent colour
  std::vector<std::uint8_t> PicNormal;
  std::vector<std::uint8_t> PicHover;
  std::vector<std::uint8_t> PicPressed;
  std::vector<std::uint8_t> PicDisabled;
};

struct TransLabelProperties {
  static constexpr std::uint32_t kHighestVersion = 1;
  std::int32_t Effect = 0;
  std::uint32_t TextColor = 0;
  std::int32_t HAlign = 0;
  std::int32_t VAlign = 1;
  std::int32_t WordWrap = 0;
  std::vector<std::uint8_t> Font;
  std::string Caption = "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9";  // 透明标签
};

struct SuperBtnProperties {
  static constexpr std::uint32_t kHighestVersion = 2;
  std::int32_t BtnStyle = 0;
  std::int32_t CheckBox = 0;
  std::int32_t Checked = 0;
  std::int32_t AlignStyle = 0;
  std::int32_t PressStyle = 0;
  std::int32_t DrawBorder = 1;
  std::int32_t DrawFocus = 0;
  std::uint32_t TransColorIn = kDefaultColour;
  std::uint32_t TransColorOut = kDefaultColour;
  std::int32_t DefaultColor = 1;
  std::int32_t StandardSound = 0;
  std::int32_t DefaultStyle = 0;
  // With DefaultColor set (the default) the system's button colours are used and these
  // six are not looked at; an empty block stores text black and backgrounds default.
  std::uint32_t FgColorOut = 0;
  std::uint32_t BkColorOut = kDefaultColour;
  std::uint32_t FgColorIn = 0;
  std::uint32_t BkColorIn = kDefaultColour;
  std::uint32_t FgColorFocus = 0;
  std::uint32_t BkColorFocus = kDefaultColour;
  std::vector<std::uint8_t> PicIn;
  std::vector<std::uint8_t> PicOut;
  std::vector<std::uint8_t> font;
  std::vector<std::uint8_t> OverSound;
  std::vector<std::uint8_t> ClickSound;
  std::string caption = "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5";  // 超级按钮
  std::string ToolTip;
  std::uint32_t TransColorDisabled = kDefaultColour;  // version 2
  std::vector<std::uint8_t> PicDisabled;              // version 2
};

// Decoding resets `properties` to the defaults and fills in what the block holds; after
// an error it holds a partial result and must not be used. Bytes after the
// last field of the block's version are ignored. Error positions count from the
// block's first byte.
DescriptionError DecodeWindowProperties(ByteSpan block, WindowProperties& properties);
DescriptionError DecodeEditBoxProperties(ByteSpan block, EditBoxProperties& properties);
DescriptionError DecodeListBoxProperties(ByteSpan block, ListBoxProperties& properties);
DescriptionError DecodeCommonDlgProperties(ByteSpan block, CommonDlgProperties& properties);
DescriptionError DecodePicBtnProperties(ByteSpan block, PicBtnProperties& properties);
DescriptionError DecodeTransLabelProperties(ByteSpan block, TransLabelProperties& properties);
DescriptionError DecodeSuperBtnProperties(ByteSpan block, SuperBtnProperties& properties);

// Encoding writes the highest version; it fails only for a length beyond 32 bits.
DescriptionError EncodeWindowProperties(const WindowProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodeEditBoxProperties(const EditBoxProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodeListBoxProperties(const ListBoxProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodeCommonDlgProperties(const CommonDlgProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodePicBtnProperties(const PicBtnProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodeTransLabelProperties(const TransLabelProperties& properties, std::vector<std::uint8_t>& block);
DescriptionError EncodeSuperBtnProperties(const SuperBtnProperties& properties, std::vector<std::uint8_t>& block);

// The types whose blocks this file knows, for code that goes by type id (the loader's
// check of a unit before it is created, tests, fuzzing).
struct PropertyBlockType {
  std::uint32_t typeId;
  const char* name;  // the type's English name
  std::uint32_t highestVersion;
  // Decodes and discards: whether the block is valid for its type.
  DescriptionError (*check)(ByteSpan block);
};
extern const PropertyBlockType kPropertyBlockTypes[7];
// Null for a type without a known block layout.
const PropertyBlockType* FindPropertyBlockType(std::uint32_t typeId);

// The unit's block as a span of its own bytes.
inline ByteSpan PropertyBlockOf(const UnitRecord& unit) {
  return {unit.propertyBlock.data(), unit.propertyBlock.size()};
}
