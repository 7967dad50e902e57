#pragma once
// Appends little-endian fields to a growing buffer: the writing side of ByteReader for
// stored formats. Like the reader it fails for good: a field that cannot be stored as
// given (a length beyond 32 bits, a zero byte inside a zero-terminated text) records
// the first fault and where it happened, and the caller checks Error() once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WriteFault : std::uint8_t {
  kNone,
  kZeroInText,  // a zero byte inside a zero-terminated text
  kTooLarge,    // a length or count that does not fit its stored field
};

struct WriteError {
  WriteFault fault = WriteFault::kNone;
  std::size_t position = 0;  // the size written when the fault was found

  bool Failed() const { return fault != WriteFault::kNone; }
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  void WriteUint8(std::uint8_t value) { bytes_.push_back(value); }
  void WriteUint16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void WriteUint32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void WriteInt32(std::int32_t value) { WriteUint32(static_cast<std::uint32_t>(value)); }
  void WriteBytes(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    if (size != 0) bytes_.insert(bytes_.end(), first, first + size);
  }
  // A dword count for a list or block, failing when it does not fit.
  void WriteCount(std::uint64_t count) {
    if (count > 0xFFFFFFFFu) {
      Fail(WriteFault::kTooLarge);
      return;
    }
    WriteUint32(static_cast<std::uint32_t>(count));
  }
  // A byte block or a counted text: dword length, then the bytes.
  void WriteCounted(const void* data, std::size_t size) {
    WriteCount(size);
    WriteBytes(data, size);
  }
  void WriteCounted(const std::vector<std::uint8_t>& bytes) { WriteCounted(bytes.data(), bytes.size()); }
  void WriteCounted(const std::string& text) { WriteCounted(text.data(), text.size()); }
  void WriteZeroTerminated(const std::string& text) {
    if (text.find('\0') != std::string::npos) Fail(WriteFault::kZeroInText);
    WriteBytes(text.c_str(), text.size() + 1);
  }
  // Overwrites a dword written earlier, for lengths and offsets known only later.
  void PatchUint32(std::size_t position, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_[position++] = static_cast<std::uint8_t>(value >> shift);
  }

  void Fail(WriteFault fault) {
    if (!error_.Failed()) error_ = {fault, bytes_.size()};
  }
  const WriteError& Error() const { return error_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t>& bytes_;
  WriteError error_;
};
