/*
 * Reads and writes the byte form of stored property blocks: the format of a list of texts, and the
 * per-field decoder and encoder that the header's layout templates drive. FieldDecoder::Start must
 * run first to read the version dword. Each Field call then reads one value, and once the reader
 * or the decoder has failed, later calls leave their targets as they were. Finish reports the
 * fault. FieldEncoder writes the version in its constructor and each field after it.
 */
#include "description/property_blocks.h"

#include <cstring>

namespace {

// A list count is 16 bits; 0xFFFF says that a 32-bit count follows.
constexpr std::uint16_t kLongListCount = 0xFFFF;

}  // namespace

void WriteTextList(ByteWriter& writer, const std::vector<std::string>& texts) {
  // Counts up to 0xFFFE fit the 16-bit field; a list of exactly 0xFFFF texts already needs the
  // marker and a 32-bit count.
  if (texts.size() < kLongListCount) {
    writer.WriteUint16(static_cast<std::uint16_t>(texts.size()));
  } else {
    writer.WriteUint16(kLongListCount);
    writer.WriteCount(texts.size());
  }
  for (const std::string& text : texts) writer.WriteCounted(text);
}

bool ReadTextList(ByteReader& reader, std::vector<std::string>& texts) {
  std::uint32_t count = reader.ReadUint16();
  if (count == kLongListCount) count = reader.ReadUint32();
  // A count cut short still returns true: the caller sees the reader's failure instead.
  if (reader.Failed()) return true;
  // Each text has at least its length dword.
  if (!reader.CanHold(count, 4)) return false;
  texts.clear();
  texts.reserve(count);
  for (std::uint32_t index = 0; index < count && !reader.Failed(); ++index) {
    const ByteSpan text = reader.ReadBytes(reader.ReadUint32());
    texts.emplace_back(reinterpret_cast<const char*>(text.data), text.size);
  }
  return true;
}

std::vector<std::uint8_t> EncodeTextList(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> bytes;
  ByteWriter writer(bytes);
  WriteTextList(writer, texts);
  // A failed write leaves no partial list behind.
  if (writer.Error().Failed()) bytes.clear();
  return bytes;
}

bool DecodeTextList(ByteSpan bytes, std::vector<std::string>& texts) {
  texts.clear();
  if (bytes.size == 0) return true;
  ByteReader reader(bytes);
  std::vector<std::string> read;
  // Read into a local so that on failure texts stays empty.
  if (!ReadTextList(reader, read) || reader.Failed()) return false;
  texts = std::move(read);
  return true;
}

bool FieldDecoder::Start(std::uint32_t highestVersion) {
  // An empty block is no error: Finish then reports success and every field keeps its default.
  if (reader_.AtEnd()) return false;
  version_ = reader_.ReadUint32();
  if (reader_.Failed()) return false;
  // Position 0, since the version dword is the block's first field; the comparison is unsigned.
  if (version_ > highestVersion) error_ = {DescriptionFault::kVersionTooHigh, 0};
  return !error_.Failed();
}

// When not Good the value keeps what it held, so fields after a failure keep their defaults.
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
  if (Good() && !ReadTextList(reader_, texts)) error_ = {DescriptionFault::kCountTooLarge, reader_.Position()};
}

DescriptionError FieldDecoder::Finish() const {
  // A decoder fault is reported ahead of any reader failure.
  if (error_.Failed()) return error_;
  if (reader_.Failed()) return {DescriptionFault::kTruncated, reader_.FailurePosition()};
  return {};
}

FieldEncoder::FieldEncoder(std::vector<std::uint8_t>& block, std::uint32_t version) : writer_(block) {
  block.clear();
  writer_.WriteUint32(version);
}

void FieldEncoder::Field(const std::vector<std::string>& texts) { WriteTextList(writer_, texts); }

const StoredValue* FindStoredValue(const StoredValues& values, const char* name) {
  for (const StoredValue& value : values) {
    // When names repeat, the first value with the name is returned.
    if (std::strcmp(value.name, name) == 0) return &value;
  }
  return nullptr;
}

StoredValue* FindStoredValue(StoredValues& values, const char* name) {
  return const_cast<StoredValue*>(FindStoredValue(static_cast<const StoredValues&>(values), name));
}
