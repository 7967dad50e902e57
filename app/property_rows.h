#pragma once
// The property-row engine: a type's properties as one table of rows, through which the
// stored block builds a control and run-time writes and reads reach it.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/property_values.h"
#include "app/type_interface.h"
#include "app/type_state.h"
#include "description/property_blocks.h"

struct Clamp {
  std::int64_t minimum;
  std::int64_t maximum;
};
constexpr Clamp kNoClamp = {INT64_MIN, INT64_MAX};
constexpr Clamp Range(std::int64_t minimum, std::int64_t maximum) { return {minimum, maximum}; }
constexpr Clamp AtLeast(std::int64_t minimum) { return {minimum, INT64_MAX}; }

template <typename P>
constexpr StoredField<P> RunTimeOnly() {
  return StoredField<P>{};
}

constexpr PropertyDescription Describe(const char* name, PropertyKind kind) { return {name, name, kind, 0}; }

// One property of a type: index 0 is property 8. `read` answers it from the live control
// (null: the stored value); `apply` makes the live control show a value just stored
// (null: storing is all); `recreates`: the frame must make the control anew.
template <typename Control>
struct PropertyRow {
  using Properties = typename Control::Properties;
  PropertyDescription description;
  Clamp clamp;
  StoredField<Properties> field;
  PropertyValue (*read)(Control& control);
  void (*apply)(Control& control, const PropertyValue& value);
  bool recreates;
};

template <typename Row, std::size_t N>
constexpr std::array<PropertyDescription, N> DescriptionsOf(const Row (&rows)[N]) {
  std::array<PropertyDescription, N> descriptions{};
  for (std::size_t i = 0; i < N; ++i) descriptions[i] = rows[i].description;
  return descriptions;
}

template <typename Control>
PropertyValue Normalised(const PropertyRow<Control>& row, PropertyValue value) {
  if (row.description.kind == kKindBoolean) value.number = value.number != 0 ? 1 : 0;
  value.number = std::min(std::max(value.number, row.clamp.minimum), row.clamp.maximum);
  return value;
}

template <typename P>
void StoreField(const StoredField<P>& field, P& properties, const PropertyValue& value) {
  if (field.integer != nullptr) properties.*field.integer = static_cast<std::int32_t>(value.number);
  if (field.word != nullptr) properties.*field.word = static_cast<std::uint32_t>(value.number);
  if (field.character != nullptr) properties.*field.character = CharacterCodeOf(value.text);
  if (field.text != nullptr) properties.*field.text = TextOf(value);
  if (field.bytes != nullptr) properties.*field.bytes = BytesOf(value);
  if (field.rows != nullptr) {
    std::vector<std::string> rows;
    DecodeTextList(value.bytes, rows);
    properties.*field.rows = std::move(rows);
  }
}

// The stored value lent out of `properties` (lists are not lent: their apply reads them).
template <typename P>
PropertyValue LendField(const StoredField<P>& field, const P& properties) {
  PropertyValue value;
  if (field.integer != nullptr) value.number = properties.*field.integer;
  if (field.word != nullptr) value.number = properties.*field.word;
  if (field.text != nullptr) value.text = (properties.*field.text).c_str();
  if (field.bytes != nullptr) value.bytes = {(properties.*field.bytes).data(), (properties.*field.bytes).size()};
  return value;
}

template <typename P>
PropertyValue AnswerField(const StoredField<P>& field, const P& properties) {
  if (field.integer != nullptr) return NumberAnswer(properties.*field.integer);
  if (field.word != nullptr) return NumberAnswer(properties.*field.word);
  if (field.character != nullptr) return TextAnswer(TextOfCharacterCode(properties.*field.character));
  if (field.text != nullptr) return TextAnswer(properties.*field.text);
  if (field.bytes != nullptr) return BytesAnswer(properties.*field.bytes);
  if (field.rows != nullptr) return BytesAnswer(EncodeTextList(properties.*field.rows));
  return {};
}

// Clamps every stored number as a write of it would, without showing anything: for the
// values a type needs before its window exists (styles).
template <typename Control, std::size_t N>
void ClampStoredNumbers(const PropertyRow<Control> (&rows)[N], typename Control::Properties& properties) {
  for (const PropertyRow<Control>& row : rows) {
    if (row.field.integer == nullptr && row.field.word == nullptr) continue;
    StoreField(row.field, properties, Normalised(row, LendField(row.field, properties)));
  }
}

// Builds a freshly made control from its stored properties through the same rows that
// run-time writes use: every number is clamped as a write would clamp it, then each
// row's apply runs in table order.
template <typename Control, std::size_t N>
void ApplyStoredProperties(const PropertyRow<Control> (&rows)[N], Control& control) {
  for (const PropertyRow<Control>& row : rows) {
    const StoredField<typename Control::Properties>& field = row.field;
    PropertyValue value = LendField(field, control.properties);
    if (field.integer != nullptr || field.word != nullptr) {
      value = Normalised(row, value);
      StoreField(field, control.properties, value);
    }
    if (field.character != nullptr) value.text = nullptr;  // apply reads the stored code
    if (row.apply != nullptr) row.apply(control, value);
  }
}

// Operation 4 for a type: the clamped value goes into the unit's stored block (decoded,
// changed, encoded again) and into the live control, which then shows it.
template <typename Control, std::size_t N>
int SetPropertyThroughTable(const PropertyRow<Control> (&rows)[N], HWND live, std::vector<std::uint8_t>& block,
                            int index, const PropertyValue& value) {
  Control* control = StateOf<Control>(live);
  if (control == nullptr || index < 0 || static_cast<std::size_t>(index) >= N) return 0;
  const PropertyRow<Control>& row = rows[index];
  const PropertyValue normalised = Normalised(row, value);
  const StoredField<typename Control::Properties>& field = row.field;
  const bool stored = field.integer != nullptr || field.word != nullptr || field.character != nullptr ||
                      field.text != nullptr || field.bytes != nullptr || field.rows != nullptr;
  if (stored) {
    typename Control::Properties blockProperties;
    if (!Control::Decode({block.data(), block.size()}, blockProperties).Failed()) {
      StoreField(field, blockProperties, normalised);
      std::vector<std::uint8_t> encoded;
      if (!Control::Encode(blockProperties, encoded).Failed()) block = std::move(encoded);
    }
    StoreField(field, control->properties, normalised);
  }
  if (row.apply != nullptr) row.apply(*control, normalised);
  return row.recreates ? 1 : 0;
}

// Operation 6 for a type.
template <typename Control, std::size_t N>
PropertyValue GetPropertyThroughTable(const PropertyRow<Control> (&rows)[N], HWND live, int index) {
  Control* control = StateOf<Control>(live);
  if (control == nullptr || index < 0 || static_cast<std::size_t>(index) >= N) return {};
  const PropertyRow<Control>& row = rows[index];
  if (row.read != nullptr) return row.read(*control);
  return AnswerField(row.field, control->properties);
}

// The standard tail of a type: operations 4 and 6 through its row table.
template <const auto& Rows>
int SetPropertyOf(HWND live, std::vector<std::uint8_t>& block, int index, const PropertyValue& value) {
  return SetPropertyThroughTable(Rows, live, block, index, value);
}
template <const auto& Rows>
PropertyValue GetPropertyOf(HWND live, int index) {
  return GetPropertyThroughTable(Rows, live, index);
}

// The interface routine of a type that answers create, set and get; a type with more
// operations answers those and passes the rest here.
template <const auto& Rows, CreateRoutine Create>
TypeRoutine StandardInterface(int operation) {
  switch (operation) {
    case kOperationCreate:
      return reinterpret_cast<TypeRoutine>(Create);
    case kOperationSetProperty:
      return reinterpret_cast<TypeRoutine>(&SetPropertyOf<Rows>);
    case kOperationGetProperty:
      return reinterpret_cast<TypeRoutine>(&GetPropertyOf<Rows>);
    default:
      return nullptr;
  }
}
