#pragma once
// A 128-bit hash of a run of bytes, fed in pieces. It tells a save's bytes from damaged or
// other ones; it is no defence against someone who forges a collision on purpose. Four
// independent 64-bit lanes keep it far faster than the disk.
#include <cstddef>
#include <cstdint>
#include <string>

class ContentHash {
 public:
  ContentHash();
  void Add(const void* bytes, std::size_t count);
  // 32 lowercase hexadecimal digits; the hash can be fed on afterwards.
  std::string Hex() const;

 private:
  void Stripe(const std::uint8_t* bytes);

  std::uint64_t lanes_[4];
  std::uint8_t pending_[32];
  std::size_t pendingCount_ = 0;
  std::uint64_t total_ = 0;
};
