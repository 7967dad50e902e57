/*
 * Pins down how values are laid out in memory. A byte set or array block starts with 32-bit words,
 * the dimension count and then the sizes, before its elements, and an empty text or byte set is
 * null. An argument triple holds a 64-bit value as low and high words beside a type tag. The tests
 * also check how tags classify and size values, how missing arguments read, and that CallCommand
 * clears the result first.
 */
#include "commands/values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"

namespace {

// memcpy reads the word without assuming that the offset is aligned.
std::uint32_t WordAt(const void* block, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, static_cast<const unsigned char*>(block) + offset, sizeof word);
  return word;
}

// Word 0 is the dimension count 1, word 1 is the length 3, and the bytes start at offset 8; zero
// bytes give null.
TEST(ValuesTest, ByteSetIsOneLengthAndTheBytes) {
  void* byteSet = NewByteSet("abc", 3);
  ASSERT_NE(byteSet, nullptr);
  EXPECT_EQ(WordAt(byteSet, 0), 1u);
  EXPECT_EQ(WordAt(byteSet, 4), 3u);
  EXPECT_EQ(0, std::memcmp(static_cast<unsigned char*>(byteSet) + 8, "abc", 3));
  EXPECT_EQ(ByteSetLength(byteSet), 3u);
  FreeMemory(byteSet);
  EXPECT_EQ(NewByteSet("abc", 0), nullptr);
  EXPECT_EQ(ByteSetLength(nullptr), 0u);
}

// A length of 0 answers null, not an empty string; otherwise the first bytes are copied and a
// terminator is added.
TEST(ValuesTest, EmptyTextIsNull) {
  EXPECT_EQ(NewText("abc", 0), nullptr);
  char* text = NewText("abcdef", 2);
  EXPECT_STREQ(text, "ab");
  FreeMemory(text);
}

// NewArray(28, 4) gives 28 zero-filled four-byte elements after the two header words.
TEST(ValuesTest, ArrayIsDimensionsSizesAndElements) {
  void* array = NewArray(28, 4);
  EXPECT_EQ(WordAt(array, 0), 1u);
  EXPECT_EQ(WordAt(array, 4), 28u);
  EXPECT_EQ(ArrayElementCount(array), 28u);
  EXPECT_EQ(ArrayElements(array), static_cast<unsigned char*>(array) + 8);
  for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(WordAt(array, 8 + 4 * i), 0u);
  FreeMemory(array);

  // This block is built by hand: 2 dimensions with sizes 2 and 3, so 6 elements start at word 3.
  const std::uint32_t twoByThree[] = {2, 2, 3, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ArrayDimensionCount(twoByThree), 2u);
  EXPECT_EQ(ArrayElementCount(twoByThree), 6u);
  EXPECT_EQ(ArrayElements(twoByThree), reinterpret_cast<const unsigned char*>(twoByThree + 3));
}

// -2 splits into 0xFFFFFFFE low and 0xFFFFFFFF high. A double keeps its bit pattern, a short is
// sign-extended, and an array tag is the element tag plus kArrayFlag.
TEST(ValuesTest, TriplesCarryWholePointersAndSixtyFourBitValues) {
  static const char text[] = "x";
  ArgumentTriple argument = TextArgument(text);
  auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
  EXPECT_EQ(argument.low, static_cast<std::uint32_t>(address));
  EXPECT_EQ(argument.high, static_cast<std::uint32_t>(address >> 32));
  EXPECT_EQ(argument.tag, static_cast<std::uint32_t>(kTagText));
  EXPECT_EQ(ArgumentPointer(argument), text);
  EXPECT_EQ(TextOfArgument(argument), text);
  EXPECT_EQ(ByteSetOfArgument(argument), nullptr);  // not a byte set

  ArgumentTriple int64 = Int64Argument(-2);
  EXPECT_EQ(int64.low, 0xFFFFFFFEu);
  EXPECT_EQ(int64.high, 0xFFFFFFFFu);
  ArgumentTriple number = DoubleArgument(1.0);  // 0x3FF0000000000000
  EXPECT_EQ(number.low, 0u);
  EXPECT_EQ(number.high, 0x3FF00000u);
  EXPECT_EQ(ShortArgument(-1).low, 0xFFFFFFFFu);
  EXPECT_EQ(ArrayArgument(nullptr, kTagInt).tag, static_cast<std::uint32_t>(kTagInt | kArrayFlag));
}

// Indexes past the count, negative indexes and a null array all read as omitted.
TEST(ValuesTest, MissingArgumentsReadAsOmitted) {
  ArgumentTriple one[] = {IntArgument(5)};
  EXPECT_EQ(ArgumentAt(1, one, 0).low, 5u);
  EXPECT_TRUE(IsOmitted(ArgumentAt(1, one, 1)));
  EXPECT_TRUE(IsOmitted(ArgumentAt(1, one, -1)));
  EXPECT_TRUE(IsOmitted(ArgumentAt(3, nullptr, 0)));
}

// Only the six number types are numeric. An array tag is basic but unsized, and texts and byte
// sets are pointer-sized.
TEST(ValuesTest, TagClasses) {
  struct Case {
    std::uint32_t tag;
    bool basic, numeric, array;
    std::size_t size;
  };
  const Case cases[] = {
      {kTagByte, true, true, false, 1},
      {kTagShort, true, true, false, 2},
      {kTagInt, true, true, false, 4},
      {kTagInt64, true, true, false, 8},
      {kTagFloat, true, true, false, 4},
      {kTagDouble, true, true, false, 8},
      {kTagBool, true, false, false, 4},
      {kTagDateTime, true, false, false, 8},
      {kTagText, true, false, false, sizeof(void*)},
      {kTagBytes, true, false, false, sizeof(void*)},
      {kTagInt | kArrayFlag, true, false, true, 0},
      {0x00010005, false, false, false, 0},  // a component library's type
      {0xC0000001, false, false, false, 0},
      {kTagOmitted, false, false, false, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << row.tag);
    EXPECT_EQ(IsBasicTag(row.tag), row.basic);
    EXPECT_EQ(IsNumericTag(row.tag), row.numeric);
    EXPECT_EQ(IsArrayTag(row.tag), row.array);
    EXPECT_EQ(ValueSize(row.tag), row.size);
  }
}

// The test below expects exactly one call, so no other test may call RecordingCommand.
int commandCalls = 0;
void RecordingCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  ++commandCalls;
  EXPECT_EQ(result->words[0], 0u);
  EXPECT_EQ(result->words[1], 0u);
  EXPECT_EQ(result->words[2], 0u);
  EXPECT_EQ(argumentCount, 2);
  SetIntResult(result, static_cast<std::int32_t>(arguments[0].low + arguments[1].low));
}

TEST(ValuesTest, CallCommandZeroesTheResultAndPassesTheTriples) {
  const ArgumentTriple arguments[] = {IntArgument(40), IntArgument(2)};
  // The non-zero words show the clearing, and word 1 must read 0 after the int result.
  CommandResult result = {{0xDEAD, 0xBEEF, 0xF00D}};
  CallCommand(RecordingCommand, 2, arguments, &result);
  EXPECT_EQ(commandCalls, 1);
  EXPECT_EQ(IntResult(result), 42);
  EXPECT_EQ(result.words[1], 0u);
}

// A bool true is stored as the word 1.
TEST(ValuesTest, ResultsRoundTrip) {
  CommandResult result = {};
  SetDoubleResult(&result, -2.5);
  EXPECT_EQ(DoubleResult(result), -2.5);
  int anything = 0;
  SetPointerResult(&result, &anything);
  EXPECT_EQ(PointerResult(result), &anything);
  SetBoolResult(&result, true);
  EXPECT_EQ(result.words[0], 1u);
}

}  // namespace
