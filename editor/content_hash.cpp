/*
 * Bytes fed through Add are gathered into 32-byte stripes, and each full stripe mixes one 8-byte
 * word into each of four 64-bit lanes while any remainder waits in pending_. Hex folds the lanes,
 * the total length and the waiting tail into two 64-bit values, scrambles each and prints them,
 * all on copies, so more bytes can still be added afterwards.
 */
#include "editor/content_hash.h"

#include <cstring>

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// Only valid for bits 1 to 63: a shift by 64 is undefined, and every caller passes a constant in
// that range.
std::uint64_t RotateLeft(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Little-endian on every host, so a hash written on one system checks on another.
std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Builds from the highest byte down, so bytes 01 02 ... 08 give 0x0807060504030201.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) { return RotateLeft(lane + input * kPrime2, 31) * kPrime1; }

std::uint64_t Avalanche(std::uint64_t value) {
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

void AppendHex(std::string& text, std::uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  // Sixteen digits, most significant first, zero-padded: 0x1f prints as fourteen zeros and "1f".
  for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
}

}  // namespace

// 0 - kPrime1 wraps around in unsigned arithmetic rather than going negative.
ContentHash::ContentHash() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHash::Stripe(const std::uint8_t* bytes) {
  for (int lane = 0; lane < 4; ++lane) lanes_[lane] = Round(lanes_[lane], Word(bytes + 8 * lane));
}

void ContentHash::Add(const void* bytes, std::size_t count) {
  const auto* input = static_cast<const std::uint8_t*>(bytes);
  total_ += count;
  if (pendingCount_ > 0) {
    // With 20 bytes waiting and 50 given, 12 complete the stripe; the loop below then takes one
    // stripe of the 38 left and keeps 6 waiting.
    std::size_t taken = count < 32 - pendingCount_ ? count : 32 - pendingCount_;
    std::memcpy(pending_ + pendingCount_, input, taken);
    pendingCount_ += taken;
    input += taken;
    count -= taken;
    if (pendingCount_ < 32) return;
    Stripe(pending_);
    pendingCount_ = 0;
  }
  for (; count >= 32; input += 32, count -= 32) Stripe(input);
  // Fewer than 32 bytes stay waiting after every call.
  std::memcpy(pending_, input, count);
  pendingCount_ = count;
}

std::string ContentHash::Hex() const {
  std::uint64_t first = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) + RotateLeft(lanes_[2], 12) +
                        RotateLeft(lanes_[3], 18) + total_ * kPrime5;
  std::uint64_t second = (lanes_[0] ^ RotateLeft(lanes_[2], 29)) * kPrime4 + (lanes_[1] ^ RotateLeft(lanes_[3], 37)) +
                         total_ * kPrime3;
  std::size_t at = 0;
  // Thirteen waiting bytes go in as one whole word, then five single bytes.
  for (; at + 8 <= pendingCount_; at += 8) {
    first = RotateLeft(first ^ Round(0, Word(pending_ + at)), 27) * kPrime1 + kPrime4;
    second = RotateLeft(second ^ Round(kPrime5, Word(pending_ + at)), 23) * kPrime2 + kPrime1;
  }
  for (; at < pendingCount_; ++at) {
    first = RotateLeft(first ^ (pending_[at] * kPrime5), 11) * kPrime1;
    second = RotateLeft(second ^ (pending_[at] * kPrime1), 13) * kPrime3;
  }
  first = Avalanche(first ^ RotateLeft(second, 32));
  // Mixing in the finished first half makes each half depend on all of the input.
  second = Avalanche(second + first * kPrime4);
  std::string text;
  AppendHex(text, first);
  AppendHex(text, second);
  return text;
}
