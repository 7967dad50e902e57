#include "description/property_blocks.h"

#include <utility>

#include "base/byte_writer.h"

namespace {

// Each type's fields are listed once, in stored order, by a function template that
// takes either the decoder or the encoder below, so the two directions cannot drift
// apart. `fields.Version()` is the block's version while decoding and the highest
// version while encoding.

// A list count is 16 bits; 0xFFFF says that a 32-bit count follows.
constexpr std::uint16_t kLongListCount = 0xFFFF;

class FieldDecoder {
 public:
  explicit FieldDecoder(ByteSpan block) : reader_(block) {}

  std::uint32_t Version() const { return version_; }
  // False for an empty block (all defaults) and for an error.
  bool Start(std::uint32_t highestVersion) {
    if (reader_.AtEnd()) return false;
    version_ = reader_.ReadUint32();
    if (reader_.Failed()) return false;
    if (version_ > highestVersion) error_ = {DescriptionFault::kVersionTooHigh, 0};
    return !error_.Failed();
  }

  void Field(std::int32_t& value) { value = Good() ? reader_.ReadInt32() : value; }
  void Field(std::uint32_t& value) { value = Good() ? reader_.ReadUint32() : value; }
  void Field(std::uint16_t& value) { value = Good() ? reader_.ReadUint16() : value; }
  void Field(std::string& text) {
    if (!Good()) return;
    ByteSpan bytes = reader_.ReadBytes(reader_.ReadUint32());
    text.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
  }
  void Field(std::vector<std::uint8_t>& block) {
    if (!Good()) return;
    ByteSpan bytes = reader_.ReadBytes(reader_.ReadUint32());
    block.assign(bytes.data, bytes.data + bytes.size);
  }
  void Field(std::vector<std::string>& texts) {
    if (!Good()) return;
    std::uint32_t count = reader_.ReadUint16();
    if (count == kLongListCount) count = reader_.ReadUint32();
    if (!Good()) return;
    // Each text has at least its length dword.
    if (!reader_.CanHold(count, 4)) {
      error_ = {DescriptionFault::kCountTooLarge, reader_.Position()};
      return;
    }
    texts.clear();
    texts.reserve(count);
    for (std::uint32_t index = 0; index < count && Good(); ++index) {
      texts.emplace_back();
      Field(texts.back());
    }
  }

  DescriptionError Finish() const {
    if (error_.Failed()) return error_;
    if (reader_.Failed()) return {DescriptionFault::kTruncated, reader_.FailurePosition()};
    return {};
  }

 private:
  bool Good() const { return !error_.Failed() && !reader_.Failed(); }

  ByteReader reader_;
  std::uint32_t version_ = 0;
  DescriptionError error_;
};

class FieldEncoder {
 public:
  FieldEncoder(std::vector<std::uint8_t>& block, std::uint32_t version) : writer_(block), version_(version) {
    block.clear();
    writer_.WriteUint32(version);
  }

  std::uint32_t Version() const { return version_; }
  void Field(std::int32_t value) { writer_.WriteInt32(value); }
  void Field(std::uint32_t value) { writer_.WriteUint32(value); }
  void Field(std::uint16_t value) { writer_.WriteUint16(value); }
  void Field(const std::string& text) { writer_.WriteCounted(text); }
  void Field(const std::vector<std::uint8_t>& block) { writer_.WriteCounted(block); }
  void Field(const std::vector<std::string>& texts) {
    if (texts.size() < kLongListCount) {
      writer_.WriteUint16(static_cast<std::uint16_t>(texts.size()));
    } else {
      writer_.WriteUint16(kLongListCount);
      writer_.WriteCount(texts.size());
    }
    for (const std::string& text : texts) Field(text);
  }
  DescriptionError Finish() const { return DescriptionErrorFromWrite(writer_.Error()); }

 private:
  ByteWriter writer_;
  std::uint32_t version_;
};

template <typename Fields, typename Properties>
void WindowFields(Fields& fields, Properties& properties) {
  fields.Field(properties.BorderStyle);
  fields.Field(properties.PictureMode);
  fields.Field(properties.BackColor);
  fields.Field(properties.MaxButton);
  fields.Field(properties.MinButton);
  fields.Field(properties.ControlBox);
  fields.Field(properties.StartPosition);
  fields.Field(properties.Movable);
  fields.Field(properties.SoundMode);
  fields.Field(properties.EnterMovesFocus);
  fields.Field(properties.EscCloses);
  fields.Field(properties.F1Help);
  fields.Field(properties.HelpContext);
  if (fields.Version() >= 2) fields.Field(properties.TaskbarButton);
  if (fields.Version() >= 3) {
    fields.Field(properties.ClientDrag);
    fields.Field(properties.Shape);
  }
  if (fields.Version() >= 4) fields.Field(properties.AlwaysOnTop);
  if (fields.Version() >= 5) fields.Field(properties.Property30);
  if (fields.Version() >= 6) fields.Field(properties.ClassName);
  fields.Field(properties.Picture);
  fields.Field(properties.Icon);
  fields.Field(properties.Sound);
  fields.Field(properties.Title);
  fields.Field(properties.HelpFile);
}

template <typename Fields, typename Properties>
void EditBoxFields(Fields& fields, Properties& properties) {
  fields.Field(properties.Border);
  fields.Field(properties.TextColor);
  fields.Field(properties.BackColor);
  fields.Field(properties.HideSel);
  fields.Field(properties.MaxLength);
  fields.Field(properties.MultiLine);
  fields.Field(properties.ScrollBars);
  fields.Field(properties.Alignment);
  fields.Field(properties.InputMode);
  fields.Field(properties.PasswordChar);
  fields.Field(properties.CaseConversion);
  fields.Field(properties.Adjuster);
  fields.Field(properties.AdjustMin);
  fields.Field(properties.AdjustMax);
  fields.Field(properties.SelStart);
  fields.Field(properties.SelLength);
  fields.Field(properties.Font);
  fields.Field(properties.Content);
  if (fields.Version() >= 2) {
    fields.Field(properties.DataSource);
    fields.Field(properties.DataColumn);
  }
}

template <typename Fields, typename Properties>
void ListBoxFields(Fields& fields, Properties& properties) {
  fields.Field(properties.Border);
  fields.Field(properties.Sorted);
  fields.Field(properties.MultiColumn);
  fields.Field(properties.RowSpacing);
  fields.Field(properties.TextColor);
  fields.Field(properties.BackColor);
  fields.Field(properties.ExtendedSelect);
  fields.Field(properties.CurrentIndex);
  fields.Field(properties.Font);
  fields.Field(properties.ItemData);
  fields.Field(properties.Items);
  if (fields.Version() >= 2) {
    fields.Field(properties.DataSource);
    fields.Field(properties.DataColumn);
  }
  if (fields.Version() >= 3) fields.Field(properties.Property21);
}

template <typename Fields, typename Properties>
void CommonDlgFields(Fields& fields, Properties& properties) {
  fields.Field(properties.DialogType);
  fields.Field(properties.FilterIndex);
  fields.Field(properties.CreatePrompt);
  fields.Field(properties.FileMustExist);
  fields.Field(properties.OverwritePrompt);
  fields.Field(properties.PathMustExist);
  fields.Field(properties.NoChangeDir);
  fields.Field(properties.FontColor);
  fields.Field(properties.FontBold);
  fields.Field(properties.FontItalic);
  fields.Field(properties.FontStrikeOut);
  fields.Field(properties.FontUnderline);
  fields.Field(properties.FontSize);
  fields.Field(properties.HelpCommand);
  fields.Field(properties.HelpContext);
  fields.Field(properties.Title);
  fields.Field(properties.FileName);
  fields.Field(properties.Filter);
  fields.Field(properties.InitialDir);
  fields.Field(properties.DefaultExt);
  fields.Field(properties.FontName);
  fields.Field(properties.HelpFile);
}

template <typename Fields, typename Properties>
void PicBtnFields(Fields& fields, Properties& properties) {
  fields.Field(properties.ButtonType);
  fields.Field(properties.IsDown);
  fields.Field(properties.TransparentColor);
  fields.Field(properties.PicNormal);
  fields.Field(properties.PicHover);
  fields.Field(properties.PicPressed);
  fields.Field(properties.PicDisabled);
}

template <typename Fields, typename Properties>
void TransLabelFields(Fields& fields, Properties& properties) {
  fields.Field(properties.Effect);
  fields.Field(properties.TextColor);
  fields.Field(properties.HAlign);
  fields.Field(properties.VAlign);
  fields.Field(properties.WordWrap);
  fields.Field(properties.Font);
  fields.Field(properties.Caption);
}

template <typename Fields, typename Properties>
void SuperBtnFields(Fields& fields, Properties& properties) {
  fields.Field(properties.BtnStyle);
  fields.Field(properties.CheckBox);
  fields.Field(properties.Checked);
  fields.Field(properties.AlignStyle);
  fields.Field(properties.PressStyle);
  fields.Field(properties.DrawBorder);
  fields.Field(properties.DrawFocus);
  fields.Field(properties.TransColorIn);
  fields.Field(properties.TransColorOut);
  fields.Field(properties.DefaultColor);
  fields.Field(properties.StandardSound);
  fields.Field(properties.DefaultStyle);
  fields.Field(properties.FgColorOut);
  fields.Field(properties.BkColorOut);
  fields.Field(properties.FgColorIn);
  fields.Field(properties.BkColorIn);
  fields.Field(properties.FgColorFocus);
  fields.Field(properties.BkColorFocus);
  fields.Field(properties.PicIn);
  fields.Field(properties.PicOut);
  fields.Field(properties.font);
  fields.Field(properties.OverSound);
  fields.Field(properties.ClickSound);
  fields.Field(properties.caption);
  fields.Field(properties.ToolTip);
  if (fields.Version() >= 2) {
    fields.Field(properties.TransColorDisabled);
    fields.Field(properties.PicDisabled);
  }
}

template <typename Properties, void (*Fields)(FieldDecoder&, Properties&)>
DescriptionError Decode(ByteSpan block, Properties& properties) {
  properties = Properties{};
  FieldDecoder decoder(block);
  if (decoder.Start(Properties::kHighestVersion)) Fields(decoder, properties);
  return decoder.Finish();
}

template <typename Properties, void (*Fields)(FieldEncoder&, const Properties&)>
DescriptionError Encode(const Properties& properties, std::vector<std::uint8_t>& block) {
  FieldEncoder encoder(block, Properties::kHighestVersion);
  Fields(encoder, properties);
  DescriptionError error = encoder.Finish();
  if (error.Failed()) block.clear();
  return error;
}

template <typename Properties, void (*Fields)(FieldDecoder&, Properties&)>
DescriptionError Check(ByteSpan block) {
  Properties properties;
  return Decode<Properties, Fields>(block, properties);
}

}  // namespace

DescriptionError DecodeWindowProperties(ByteSpan block, WindowProperties& properties) {
  return Decode<WindowProperties, WindowFields>(block, properties);
}
DescriptionError DecodeEditBoxProperties(ByteSpan block, EditBoxProperties& properties) {
  return Decode<EditBoxProperties, EditBoxFields>(block, properties);
}
DescriptionError DecodeListBoxProperties(ByteSpan block, ListBoxProperties& properties) {
  return Decode<ListBoxProperties, ListBoxFields>(block, properties);
}
DescriptionError DecodeCommonDlgProperties(ByteSpan block, CommonDlgProperties& properties) {
  return Decode<CommonDlgProperties, CommonDlgFields>(block, properties);
}
DescriptionError DecodePicBtnProperties(ByteSpan block, PicBtnProperties& properties) {
  return Decode<PicBtnProperties, PicBtnFields>(block, properties);
}
DescriptionError DecodeTransLabelProperties(ByteSpan block, TransLabelProperties& properties) {
  return Decode<TransLabelProperties, TransLabelFields>(block, properties);
}
DescriptionError DecodeSuperBtnProperties(ByteSpan block, SuperBtnProperties& properties) {
  return Decode<SuperBtnProperties, SuperBtnFields>(block, properties);
}

DescriptionError EncodeWindowProperties(const WindowProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<WindowProperties, WindowFields>(properties, block);
}
DescriptionError EncodeEditBoxProperties(const EditBoxProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<EditBoxProperties, EditBoxFields>(properties, block);
}
DescriptionError EncodeListBoxProperties(const ListBoxProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<ListBoxProperties, ListBoxFields>(properties, block);
}
DescriptionError EncodeCommonDlgProperties(const CommonDlgProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<CommonDlgProperties, CommonDlgFields>(properties, block);
}
DescriptionError EncodePicBtnProperties(const PicBtnProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<PicBtnProperties, PicBtnFields>(properties, block);
}
DescriptionError EncodeTransLabelProperties(const TransLabelProperties& properties,
                                            std::vector<std::uint8_t>& block) {
  return Encode<TransLabelProperties, TransLabelFields>(properties, block);
}
DescriptionError EncodeSuperBtnProperties(const SuperBtnProperties& properties, std::vector<std::uint8_t>& block) {
  return Encode<SuperBtnProperties, SuperBtnFields>(properties, block);
}

const PropertyBlockType kPropertyBlockTypes[7] = {
    {kWindowTypeId, "window", WindowProperties::kHighestVersion, Check<WindowProperties, WindowFields>},
    {kEditBoxTypeId, "EditBox", EditBoxProperties::kHighestVersion, Check<EditBoxProperties, EditBoxFields>},
    {kListBoxTypeId, "ListBox", ListBoxProperties::kHighestVersion, Check<ListBoxProperties, ListBoxFields>},
    {kCommonDlgTypeId, "CommonDlg", CommonDlgProperties::kHighestVersion,
     Check<CommonDlgProperties, CommonDlgFields>},
    {kPicBtnTypeId, "PicBtn", PicBtnProperties::kHighestVersion, Check<PicBtnProperties, PicBtnFields>},
    {kTransLabelTypeId, "TransLabel", TransLabelProperties::kHighestVersion,
     Check<TransLabelProperties, TransLabelFields>},
    {kSuperBtnTypeId, "SuperBtn", SuperBtnProperties::kHighestVersion, Check<SuperBtnProperties, SuperBtnFields>},
};

const PropertyBlockType* FindPropertyBlockType(std::uint32_t typeId) {
  for (const PropertyBlockType& type : kPropertyBlockTypes) {
    if (type.typeId == typeId) return &type;
  }
  return nullptr;
}
