#include "description/property_blocks.h"

#include <cstring>

namespace {

// A list count is 16 bits; 0xFFFF says that a 32-bit count follows.
constexpr std::uint16_t kLongListCount = 0xFFFF;

}  // namespace

bool FieldDecoder::Start(std::uint32_t highestVersion) {
  if (reader_.AtEnd()) return false;
  version_ = reader_.ReadUint32();
  if (reader_.Failed()) return false;
  if (version_ > highestVersion) error_ = {DescriptionFault::kVersionTooHigh, 0};
  return !error_.Failed();
}

void FieldDecoder::Field(std::int32_t& value) { value = Good() ? reader_.ReadInt32() : value; }
void FieldDecoder::Field(std::uint32_t& value) { value = Good() ? reader_.ReadUint32() : value; }
void FieldDecoder::Field(std::uint16_t& value) { value = Good() ? reader_.ReadUint16() : value; }

void FieldDecoder::Field(std::string& text) {
  if (!Good()) return;
  ByteSpan bytes = reader_.ReadBytes(reader_.ReadUint32());
  text.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

void FieldDecoder::Field(std::vector<std::uint8_t>& block) {
  if (!Good()) return;
  ByteSpan bytes = reader_.ReadBytes(reader_.ReadUint32());
  block.assign(bytes.data, bytes.data + bytes.size);
}

void FieldDecoder::Field(std::vector<std::string>& texts) {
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

DescriptionError FieldDecoder::Finish() const {
  if (error_.Failed()) return error_;
  if (reader_.Failed()) return {DescriptionFault::kTruncated, reader_.FailurePosition()};
  return {};
}

FieldEncoder::FieldEncoder(std::vector<std::uint8_t>& block, std::uint32_t version) : writer_(block) {
  block.clear();
  writer_.WriteUint32(version);
}

void FieldEncoder::Field(const std::vector<std::string>& texts) {
  if (texts.size() < kLongListCount) {
    writer_.WriteUint16(static_cast<std::uint16_t>(texts.size()));
  } else {
    writer_.WriteUint16(kLongListCount);
    writer_.WriteCount(texts.size());
  }
  for (const std::string& text : texts) Field(text);
}

const StoredValue* FindStoredValue(const StoredValues& values, const char* name) {
  for (const StoredValue& value : values) {
    if (std::strcmp(value.name, name) == 0) return &value;
  }
  return nullptr;
}

StoredValue* FindStoredValue(StoredValues& values, const char* name) {
  return const_cast<StoredValue*>(FindStoredValue(static_cast<const StoredValues&>(values), name));
}
