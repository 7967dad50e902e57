#pragma once
// Takes a returned text or byte set into a std::string and frees the block, so a table
// row can compare bytes; `wasNull` tells the empty value (null) from an empty block.
#include <string>

#include "base/memory.h"
#include "commands/values.h"

struct TakenValue {
  std::string bytes;
  bool wasNull;
};

inline TakenValue TakeText(char* text) {
  TakenValue taken{text != nullptr ? std::string(text) : std::string(), text == nullptr};
  FreeMemory(text);
  return taken;
}

inline TakenValue TakeBytes(void* byteSet) {
  TakenValue taken{byteSet != nullptr
                       ? std::string(reinterpret_cast<const char*>(ByteSetBytes(byteSet)), ByteSetLength(byteSet))
                       : std::string(),
                   byteSet == nullptr};
  FreeMemory(byteSet);
  return taken;
}

// A byte set that frees itself: for arguments built in a test.
class OwnedByteSet {
 public:
  explicit OwnedByteSet(const std::string& bytes) : block_(NewByteSet(bytes.data(), bytes.size())) {}
  ~OwnedByteSet() { FreeMemory(block_); }
  OwnedByteSet(const OwnedByteSet&) = delete;
  OwnedByteSet& operator=(const OwnedByteSet&) = delete;
  const void* get() const { return block_; }

 private:
  void* block_;
};

// Checks a returned text and frees it; a null expectation means the empty text (null).
#define EXPECT_TEXT(returned, expected)                          \
  do {                                                           \
    const char* expectedText = (expected);                       \
    TakenValue taken = TakeText(returned);                       \
    EXPECT_EQ(taken.wasNull, expectedText == nullptr);           \
    if (expectedText != nullptr) {                               \
      EXPECT_EQ(taken.bytes, expectedText);                      \
    }                                                            \
  } while (false)
