#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/runtime_error_catcher.h"

namespace {

// A stand-in for the program's literal block: two texts one after the other.
const char kLiterals[] = "abc\0defghij";

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterConstantDataBlock(kLiterals, sizeof kLiterals); }
  void TearDown() override { RegisterConstantDataBlock(nullptr, 0); }
};

TEST_F(MemoryTest, FreeIgnoresNullAndLiterals) {
  FreeMemory(nullptr);
  FreeMemory(const_cast<char*>(kLiterals));
  FreeMemory(const_cast<char*>(kLiterals + 4));
  EXPECT_STREQ(kLiterals, "abc");  // the literal block is untouched (and the heap did not complain)
}

TEST_F(MemoryTest, ResizeOfALiteralCopiesOutOfTheConstantBlock) {
  auto* block = static_cast<char*>(ResizeMemory(const_cast<char*>(kLiterals), 10));
  ASSERT_NE(block, kLiterals);
  EXPECT_FALSE(IsInConstantDataBlock(block));
  // The literal's bytes and what follows it in the block, up to 10 bytes.
  EXPECT_EQ(0, std::memcmp(block, "abc\0defghi", 10));
  EXPECT_STREQ(kLiterals, "abc");
  FreeMemory(block);
}

TEST_F(MemoryTest, ResizeOfALiteralNearTheEndCopiesOnlyWhatTheBlockHolds) {
  const char* tail = kLiterals + sizeof kLiterals - 3;  // "ij" and the terminator
  auto* block = static_cast<char*>(ResizeMemory(const_cast<char*>(tail), 64));
  EXPECT_EQ(0, std::memcmp(block, "ij", 3));
  FreeMemory(block);
}

TEST_F(MemoryTest, ResizeOfNullAllocatesAndResizeKeepsContents) {
  auto* block = static_cast<char*>(ResizeMemory(nullptr, 4));
  std::memcpy(block, "wxyz", 4);
  block = static_cast<char*>(ResizeMemory(block, 4096));
  EXPECT_EQ(0, std::memcmp(block, "wxyz", 4));
  block = static_cast<char*>(ResizeMemory(block, 2));
  EXPECT_EQ(0, std::memcmp(block, "wx", 2));
  FreeMemory(block);
}

// Half the address space is no impossible request in a 32-bit process (under the emulator,
// or with a large address space); the whole of it less a page is, at any width.
constexpr std::size_t kImpossibleSize = static_cast<std::size_t>(-1) - 4095;

TEST_F(MemoryTest, FailedAllocationIsTheRunTimeErrorWithItsSize) {
  RuntimeErrorCatcher catcher;
  try {
    AllocMemory(kImpossibleSize);
    FAIL() << "an impossible allocation returned";
  } catch (const RuntimeErrorRaised& error) {
    EXPECT_EQ(error.code, 0);
    // "分配 N 字节内存失败!"
    std::string expected = "\xB7\xD6\xC5\xE4 " + std::to_string(kImpossibleSize) +
                           " \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!";
    EXPECT_EQ(error.message, expected);
  }
}

TEST_F(MemoryTest, UncheckedAllocationAnswersNull) {
  EXPECT_EQ(AllocMemoryUnchecked(kImpossibleSize), nullptr);
}

}  // namespace
