/*
 * Builds the PropertyValue answers of get-property routines and reads texts, bytes and double-byte
 * character codes back out of handed-in values. A text or byte-set answer also keeps its block in
 * answeredBlock, so the caller can free it.
 */
#include "app/property_values.h"

#include <algorithm>

#include "base/text_conversion.h"
#include "commands/values.h"

PropertyValue NumberAnswer(std::int64_t number) {
  PropertyValue value;
  value.number = number;
  return value;
}

PropertyValue TextAnswer(const std::string& text) {
  PropertyValue value;
  char* block = NewText(text.data(), text.size());
  value.text = block;
  value.answeredBlock = block;
  return value;
}

PropertyValue BytesAnswer(const std::vector<std::uint8_t>& bytes) {
  PropertyValue value;
  void* block = NewByteSet(bytes.data(), bytes.size());
  value.answeredBlock = block;
  // When NewByteSet answers null, bytes stays empty and BytesOf answers an empty vector.
  if (block != nullptr) value.bytes = {ByteSetBytes(block), ByteSetLength(block)};
  return value;
}

std::string TextOf(const PropertyValue& value) { return value.text != nullptr ? std::string(value.text) : std::string(); }

std::vector<std::uint8_t> BytesOf(const PropertyValue& value) {
  if (value.bytes.data == nullptr) return {};
  return std::vector<std::uint8_t>(value.bytes.data, value.bytes.data + value.bytes.size);
}

std::uint16_t CharacterCodeOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  // Example: lead byte 0xB0 followed by 0xA1 gives code 0xB0A1, while a lead byte that ends the
  // text counts alone.
  if (IsLeadByte(lead) && text[1] != '\0') return static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[1]));
  return lead;
}

std::string TextOfCharacterCode(std::uint16_t code) {
  if (code == 0) return {};
  // The reverse of CharacterCodeOf: 0xB0A1 splits back into the bytes 0xB0 and 0xA1.
  if (code > 0xFF) return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code));
}

std::string WindowTextGbk(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, &text[0], length + 1);
  // The text is cut to what was really copied, and a zero answer gives an empty text.
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return GbkFromWideMarkingLosses(text.c_str());
}
