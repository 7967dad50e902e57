#pragma once
// The stored property block of a type: a dword version, then the type's fields in a fixed
// order. An empty block gives every property its default; a lower version leaves the
// fields it lacks at their defaults; a version above the type's highest (compared
// unsigned) or a block that ends inside a field is an error value. Blocks are always
// written at the type's highest version.
//
// Each type's file owns its block: a record of its stored properties and a table of them
// in stored order, with the version that added each and its default. This engine reads
// and writes a block through any such table. Dwords are kept as stored (booleans and
// choices included), so encoding what was decoded at the highest version gives back the
// same bytes; clamping is the control's business.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "description/description.h"

// A font is a byte block of exactly this many bytes (the system's logical-font record);
// a block of any other length means the default GUI font.
constexpr std::size_t kFontDescriptionLength = 60;
// The colour value that stands for the system's default colour of its place.
constexpr std::uint32_t kDefaultColour = 0xFF000000;

// A list of texts as stored (a list box's rows): a 16-bit count (0xFFFF and a 32-bit
// count for long lists), then each text as a 32-bit length and its bytes.
void WriteTextList(ByteWriter& writer, const std::vector<std::string>& texts);
// False for a count that the bytes left cannot hold, before anything is allocated; a
// list cut short shows as the reader's failure.
bool ReadTextList(ByteReader& reader, std::vector<std::string>& texts);
// The same as a byte set of its own. Empty for a text longer than 32 bits can count.
std::vector<std::uint8_t> EncodeTextList(const std::vector<std::string>& texts);
// False for bytes that do not begin with such a list (bytes after it are ignored); no
// bytes are the empty list.
bool DecodeTextList(ByteSpan bytes, std::vector<std::string>& texts);

// The member of a type's record that a property reads and writes; all null for a
// property that exists only at run time.
template <typename Properties>
struct StoredField {
  std::int32_t Properties::*integer = nullptr;
  std::uint32_t Properties::*word = nullptr;
  std::uint16_t Properties::*character = nullptr;  // a text of one character
  std::string Properties::*text = nullptr;
  std::vector<std::uint8_t> Properties::*bytes = nullptr;
  std::vector<std::string> Properties::*rows = nullptr;
};
template <typename>
constexpr bool kNotAStoredKind = false;

template <typename P, typename Member>
constexpr StoredField<P> Field(Member P::*member) {
  StoredField<P> field;
  if constexpr (std::is_same_v<Member, std::int32_t>)
    field.integer = member;
  else if constexpr (std::is_same_v<Member, std::uint32_t>)
    field.word = member;
  else if constexpr (std::is_same_v<Member, std::uint16_t>)
    field.character = member;
  else if constexpr (std::is_same_v<Member, std::string>)
    field.text = member;
  else if constexpr (std::is_same_v<Member, std::vector<std::uint8_t>>)
    field.bytes = member;
  else if constexpr (std::is_same_v<Member, std::vector<std::string>>)
    field.rows = member;
  else
    static_assert(kNotAStoredKind<Member>, "a stored field is a dword, a character, a text, bytes or rows");
  return field;
}

// A field's default: a number, or a text for a text field. Byte blocks and lists always
// start empty.
struct StoredDefault {
  constexpr StoredDefault() = default;
  constexpr StoredDefault(int value) : number(value) {}
  constexpr StoredDefault(unsigned value) : number(value) {}
  constexpr StoredDefault(const char* value) : text(value) {}
  std::int64_t number = 0;
  const char* text = nullptr;
};

// One stored field: its property name, its member, its default and the block version that
// added it (0: in every version).
template <typename P>
struct StoredFieldRow {
  const char* name;
  StoredField<P> field;
  StoredDefault fallback;
  std::uint32_t sinceVersion;
};
template <typename P, typename Member>
constexpr StoredFieldRow<P> Stored(const char* name, Member P::*member, StoredDefault fallback = {},
                                   std::uint32_t sinceVersion = 0) {
  return {name, Field(member), fallback, sinceVersion};
}

// A type's block: its highest version and its fields in stored order.
template <typename P>
struct StoredLayout {
  using Properties = P;
  std::uint32_t highestVersion;
  const StoredFieldRow<P>* fields;
  std::size_t fieldCount;
};
template <typename P, std::size_t N>
constexpr StoredLayout<P> LayoutOf(std::uint32_t highestVersion, const StoredFieldRow<P> (&fields)[N]) {
  return {highestVersion, fields, N};
}

// --- the reading and writing of single fields ------------------------------------

class FieldDecoder {
 public:
  explicit FieldDecoder(ByteSpan block) : reader_(block) {}

  std::uint32_t Version() const { return version_; }
  // False for an empty block (all defaults) and for an error.
  bool Start(std::uint32_t highestVersion);

  void Field(std::int32_t& value);
  void Field(std::uint32_t& value);
  void Field(std::uint16_t& value);
  void Field(std::string& text);
  void Field(std::vector<std::uint8_t>& block);
  void Field(std::vector<std::string>& texts);

  DescriptionError Finish() const;

 private:
  bool Good() const { return !error_.Failed() && !reader_.Failed(); }

  ByteReader reader_;
  std::uint32_t version_ = 0;
  DescriptionError error_;
};

class FieldEncoder {
 public:
  FieldEncoder(std::vector<std::uint8_t>& block, std::uint32_t version);

  void Field(std::int32_t value) { writer_.WriteInt32(value); }
  void Field(std::uint32_t value) { writer_.WriteUint32(value); }
  void Field(std::uint16_t value) { writer_.WriteUint16(value); }
  void Field(const std::string& text) { writer_.WriteCounted(text); }
  void Field(const std::vector<std::uint8_t>& block) { writer_.WriteCounted(block); }
  void Field(const std::vector<std::string>& texts);
  DescriptionError Finish() const { return DescriptionErrorFromWrite(writer_.Error()); }

 private:
  ByteWriter writer_;
};

// --- whole blocks through a type's layout -------------------------------------------

template <typename P>
void ResetToDefaults(const StoredLayout<P>& layout, P& properties) {
  properties = P{};
  for (std::size_t i = 0; i < layout.fieldCount; ++i) {
    const StoredFieldRow<P>& row = layout.fields[i];
    const StoredField<P>& field = row.field;
    if (field.integer != nullptr) properties.*field.integer = static_cast<std::int32_t>(row.fallback.number);
    if (field.word != nullptr) properties.*field.word = static_cast<std::uint32_t>(row.fallback.number);
    if (field.character != nullptr) properties.*field.character = static_cast<std::uint16_t>(row.fallback.number);
    if (field.text != nullptr && row.fallback.text != nullptr) properties.*field.text = row.fallback.text;
  }
}

template <typename P>
P DefaultsOf(const StoredLayout<P>& layout) {
  P properties;
  ResetToDefaults(layout, properties);
  return properties;
}

// Decoding resets `properties` to the defaults and fills in what the block holds; after
// an error it holds a partial result and must not be used. Bytes after the last field of
// the block's version are ignored. Error positions count from the block's first byte.
template <typename P>
DescriptionError DecodeStoredBlock(const StoredLayout<P>& layout, ByteSpan block, P& properties) {
  ResetToDefaults(layout, properties);
  FieldDecoder decoder(block);
  if (!decoder.Start(layout.highestVersion)) return decoder.Finish();
  for (std::size_t i = 0; i < layout.fieldCount; ++i) {
    const StoredFieldRow<P>& row = layout.fields[i];
    if (decoder.Version() < row.sinceVersion) continue;
    const StoredField<P>& field = row.field;
    if (field.integer != nullptr) decoder.Field(properties.*field.integer);
    if (field.word != nullptr) decoder.Field(properties.*field.word);
    if (field.character != nullptr) decoder.Field(properties.*field.character);
    if (field.text != nullptr) decoder.Field(properties.*field.text);
    if (field.bytes != nullptr) decoder.Field(properties.*field.bytes);
    if (field.rows != nullptr) decoder.Field(properties.*field.rows);
  }
  return decoder.Finish();
}

// Encoding writes the highest version; it fails only for a length beyond 32 bits.
template <typename P>
DescriptionError EncodeStoredBlock(const StoredLayout<P>& layout, const P& properties,
                                   std::vector<std::uint8_t>& block) {
  FieldEncoder encoder(block, layout.highestVersion);
  for (std::size_t i = 0; i < layout.fieldCount; ++i) {
    const StoredField<P>& field = layout.fields[i].field;
    if (field.integer != nullptr) encoder.Field(properties.*field.integer);
    if (field.word != nullptr) encoder.Field(properties.*field.word);
    if (field.character != nullptr) encoder.Field(properties.*field.character);
    if (field.text != nullptr) encoder.Field(properties.*field.text);
    if (field.bytes != nullptr) encoder.Field(properties.*field.bytes);
    if (field.rows != nullptr) encoder.Field(properties.*field.rows);
  }
  DescriptionError error = encoder.Finish();
  if (error.Failed()) block.clear();
  return error;
}

// --- a type's block by type id, for code that does not know its record --------------

// One field by name: numbers (integers, dwords, character codes) in `number`.
struct StoredValue {
  const char* name = nullptr;
  std::int64_t number = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> rows;
};
using StoredValues = std::vector<StoredValue>;

// Null when no field has that name.
const StoredValue* FindStoredValue(const StoredValues& values, const char* name);
StoredValue* FindStoredValue(StoredValues& values, const char* name);

// A field as its bytes are laid out, for checking another statement of a layout (the
// description tool's) against the type's own.
enum class StoredKind : std::uint8_t { kInteger, kWord, kCharacter, kText, kBytes, kRows };
struct StoredFieldShape {
  const char* name;
  StoredKind kind;
  std::uint32_t sinceVersion;
};

template <typename P>
constexpr StoredKind KindOf(const StoredField<P>& field) {
  if (field.integer != nullptr) return StoredKind::kInteger;
  if (field.word != nullptr) return StoredKind::kWord;
  if (field.character != nullptr) return StoredKind::kCharacter;
  if (field.text != nullptr) return StoredKind::kText;
  if (field.bytes != nullptr) return StoredKind::kBytes;
  return StoredKind::kRows;
}

struct PropertyBlockType {
  std::uint32_t typeId;
  const char* name;  // the type's English name
  std::uint32_t highestVersion;
  // The fields in stored order; their defaults are what `decode` gives for an empty block.
  std::size_t fieldCount;
  StoredFieldShape (*fieldShape)(std::size_t index);
  // Every field in stored order, as DecodeStoredBlock leaves them.
  DescriptionError (*decode)(ByteSpan block, StoredValues& values);
  // The fields named in `values` over the defaults, at the highest version.
  DescriptionError (*encode)(const StoredValues& values, std::vector<std::uint8_t>& block);
  // Decodes and discards: whether the block is valid for its type.
  DescriptionError (*check)(ByteSpan block);
};

template <const auto& Layout>
DescriptionError DecodeStoredValues(ByteSpan block, StoredValues& values) {
  using P = typename std::remove_reference_t<decltype(Layout)>::Properties;
  P properties;
  DescriptionError error = DecodeStoredBlock(Layout, block, properties);
  values.clear();
  for (std::size_t i = 0; i < Layout.fieldCount; ++i) {
    const StoredFieldRow<P>& row = Layout.fields[i];
    const StoredField<P>& field = row.field;
    StoredValue value;
    value.name = row.name;
    if (field.integer != nullptr) value.number = properties.*field.integer;
    if (field.word != nullptr) value.number = properties.*field.word;
    if (field.character != nullptr) value.number = properties.*field.character;
    if (field.text != nullptr) value.text = properties.*field.text;
    if (field.bytes != nullptr) value.bytes = properties.*field.bytes;
    if (field.rows != nullptr) value.rows = properties.*field.rows;
    values.push_back(std::move(value));
  }
  return error;
}

template <const auto& Layout>
DescriptionError EncodeStoredValues(const StoredValues& values, std::vector<std::uint8_t>& block) {
  using P = typename std::remove_reference_t<decltype(Layout)>::Properties;
  P properties = DefaultsOf(Layout);
  for (std::size_t i = 0; i < Layout.fieldCount; ++i) {
    const StoredFieldRow<P>& row = Layout.fields[i];
    const StoredValue* value = FindStoredValue(values, row.name);
    if (value == nullptr) continue;
    const StoredField<P>& field = row.field;
    if (field.integer != nullptr) properties.*field.integer = static_cast<std::int32_t>(value->number);
    if (field.word != nullptr) properties.*field.word = static_cast<std::uint32_t>(value->number);
    if (field.character != nullptr) properties.*field.character = static_cast<std::uint16_t>(value->number);
    if (field.text != nullptr) properties.*field.text = value->text;
    if (field.bytes != nullptr) properties.*field.bytes = value->bytes;
    if (field.rows != nullptr) properties.*field.rows = value->rows;
  }
  return EncodeStoredBlock(Layout, properties, block);
}

template <const auto& Layout>
DescriptionError CheckStoredBlock(ByteSpan block) {
  typename std::remove_reference_t<decltype(Layout)>::Properties properties;
  return DecodeStoredBlock(Layout, block, properties);
}

template <const auto& Layout>
StoredFieldShape ShapeOfStoredField(std::size_t index) {
  const auto& row = Layout.fields[index];
  return {row.name, KindOf(row.field), row.sinceVersion};
}

template <const auto& Layout>
constexpr PropertyBlockType BlockTypeOf(std::uint32_t typeId, const char* name) {
  return {typeId,
          name,
          Layout.highestVersion,
          Layout.fieldCount,
          ShapeOfStoredField<Layout>,
          DecodeStoredValues<Layout>,
          EncodeStoredValues<Layout>,
          CheckStoredBlock<Layout>};
}

// The unit's block as a span of its own bytes.
inline ByteSpan PropertyBlockOf(const UnitRecord& unit) {
  return {unit.propertyBlock.data(), unit.propertyBlock.size()};
}
