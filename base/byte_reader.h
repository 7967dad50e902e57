#pragma once
// The one reader of stored bytes: little-endian fields from a bounded block. A read
// that does not fit fails the reader for good, so a caller reads a whole run of fields
// and checks Failed() once; after a failure every read yields zeros and empty spans.
#include <cstddef>
#include <cstdint>

// Bytes lent by their owner; never owns, never null unless empty.
struct ByteSpan {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data != nullptr ? size : 0) {}
  explicit ByteReader(ByteSpan span) : ByteReader(span.data, span.size) {}

  std::uint8_t ReadUint8() {
    const std::uint8_t* bytes = Take(1);
    return bytes != nullptr ? bytes[0] : 0;
  }
  std::uint16_t ReadUint16() {
    const std::uint8_t* bytes = Take(2);
    return bytes != nullptr ? static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8) : 0;
  }
  std::uint32_t ReadUint32() {
    const std::uint8_t* bytes = Take(4);
    if (bytes == nullptr) return 0;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUint32()); }

  // The next `count` bytes in place.
  ByteSpan ReadBytes(std::uint64_t count) {
    const std::uint8_t* bytes = Take(count);
    return bytes != nullptr ? ByteSpan{bytes, static_cast<std::size_t>(count)} : ByteSpan{};
  }
  // Text up to a zero byte, which is consumed but not included; fails without one.
  ByteSpan ReadZeroTerminated() {
    if (failed_) return {};
    for (std::size_t end = position_; end < size_; ++end) {
      if (data_[end] == 0) {
        ByteSpan text{data_ + position_, end - position_};
        position_ = end + 1;
        return text;
      }
    }
    Fail();
    return {};
  }
  void Skip(std::uint64_t count) { Take(count); }

  // Whether `count` elements of at least `elementSize` bytes each can still follow.
  // Checked before reserving room for a count read from the input, so no count can
  // make a reader allocate more than the input could describe.
  bool CanHold(std::uint64_t count, std::size_t elementSize) const {
    return !failed_ && count <= Remaining() / (elementSize != 0 ? elementSize : 1);
  }

  void Fail() {
    if (!failed_) failurePosition_ = position_;
    failed_ = true;
  }
  bool Failed() const { return failed_; }
  // Where the first failed read started.
  std::size_t FailurePosition() const { return failurePosition_; }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return failed_ ? 0 : size_ - position_; }
  bool AtEnd() const { return !failed_ && position_ == size_; }

 private:
  const std::uint8_t* Take(std::uint64_t count) {
    if (failed_ || count > size_ - position_) {
      Fail();
      return nullptr;
    }
    const std::uint8_t* bytes = data_ + position_;
    position_ += static_cast<std::size_t>(count);
    return bytes;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::size_t failurePosition_ = 0;
  bool failed_ = false;
};
