/*
 * Checks the text and byte-set commands against tables of rows. Lengths, cuts and positions count
 * bytes, not characters; a null text reads as empty, and an empty result comes back as null. Each
 * returned block is freed through TakeText, TakeBytes or FreeMemory after its check. The last test
 * reaches the same commands through their command faces, with the arguments packed as triples.
 */
#include "commands/text_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/commands/owned_values.h"

namespace {

// "ab中": the last two bytes are one double-byte character.
const char kAsciiThenChinese[] = "ab\xD6\xD0";
// Its length is asserted at 169, since the right-11 row and the beyond-50 row rely on it.
const char kPath[] = "D:\\ipad\\saves\\Save001_abcd.bin";  // 30 bytes

struct CutCase {
  const char* name;
  char* (*cut)(const char* text, std::int32_t count);
  const char* text;
  std::int32_t count;
  const char* expected;  // null: the empty text
};

// Right 1 of kAsciiThenChinese answers only the trail byte 0xD0, and left 3 keeps the lone lead
// byte 0xD6. Counts of zero or below, and null texts, answer null.
TEST(TextCommandsTest, LeftAndRightCountBytes) {
  const CutCase cases[] = {
      {"right 11 of a path", TextRight, kPath, 11, "01_abcd.bin"},
      {"right beyond the length", TextRight, kPath, 50, kPath},
      {"right 0", TextRight, kPath, 0, nullptr},
      {"right negative", TextRight, kPath, -3, nullptr},
      {"right cuts a character", TextRight, kAsciiThenChinese, 1, "\xD0"},
      {"left cuts a character", TextLeft, kAsciiThenChinese, 3, "ab\xD6"},
      {"left 0", TextLeft, "abc", 0, nullptr},
      {"left beyond the length", TextLeft, "abc", INT_MAX, "abc"},
      {"left of null", TextLeft, nullptr, 5, nullptr},
  };
  ASSERT_EQ(std::string(kPath).size(), 30u);
  for (const CutCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A null expectation demands a null result, not an empty string.
    EXPECT_TEXT(row.cut(row.text, row.count), row.expected);
  }
}

// Over "ABCDEF", start 5 with count 2 takes bytes 5 and 6, "EF", and start 6 with count 5 clips to
// "F". Starts 7, 0 and INT_MIN, and counts 0 or -1, give null. Start 2 with INT_MAX, where start
// plus count exceeds INT_MAX, clips to "BCDEF".
TEST(TextCommandsTest, MidTakesBytesFromAOneBasedStart) {
  struct Case {
    std::int32_t start, count;
    const char* expected;
  };
  const Case cases[] = {
      {5, 2, "EF"}, {6, 5, "F"}, {7, 1, nullptr}, {0, 2, nullptr}, {1, 0, nullptr},
      {2, INT_MAX, "BCDEF"}, {INT_MIN, 5, nullptr}, {1, -1, nullptr}, {1, 6, "ABCDEF"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.start << " " << row.count);
    EXPECT_TEXT(TextMid("ABCDEF", row.start, row.count), row.expected);
  }
}

TEST(TextCommandsTest, LengthCountsBytes) {
  EXPECT_EQ(TextLength(kAsciiThenChinese), 4);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength(nullptr), 0);
}

// The byte is read as a signed char, so 0xD6 (214) answers 214 - 256 = -42. Positions outside 1 to
// the length, an empty text and null all answer 0.
TEST(TextCommandsTest, CharCodeReadsOneSignedByte) {
  struct Case {
    const char* text;
    std::int32_t position;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"a", 1, 97},
      {"\xD6\xD0", 1, -42},  // the lead byte of "中", 0xD6
      {"abc", 3, 99},
      {"abc", 4, 0},  // the terminator
      {"abc", 5, 0},
      {"abc", 0, 0},
      {"abc", -1, 0},
      {"abc", INT_MIN, 0},
      {"", 1, 0},
      {nullptr, 1, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << (row.text ? row.text : "(null)") << " " << row.position);
    EXPECT_EQ(CharCode(row.text, row.position), row.expected);
  }
}

struct TransformCase {
  const char* text;
  const char* expected;  // null: the empty text
};

// A lead byte and its trail byte are stepped over together, so only single-byte letters are
// lowered.
TEST(TextCommandsTest, LowerLeavesDoubleByteCharactersWhole) {
  const TransformCase cases[] = {
      {"ABC xyz", "abc xyz"},
      {"A\x81\x41Z", "a\x81\x41z"},  // "丂": its trail byte 0x41 is "A" and stays
      {"\xD6\xD0" "Q", "\xD6\xD0" "q"},
      {"Q\x81", "q\x81"},            // a lone lead byte ends the walk
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const TransformCase& row : cases) {
    SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
    EXPECT_TEXT(TextLower(row.text), row.expected);
  }
}

// Unlike TextLower, a trailing lone lead byte is dropped, and a text made only of spaces answers
// null.
TEST(TextCommandsTest, StripSpacesRemovesBothSpacesAndKeepsOtherWhiteSpace) {
  const TransformCase cases[] = {
      {"a\xA1\xA1" "b", "ab"},           // the full-width space between two words
      {"a b\tc\r\n", "ab\tc\r\n"},
      {"\xD6\xD0 \xCE\xC4", "\xD6\xD0\xCE\xC4"},
      {"\x81\x20x", "\x81\x20x"},        // a pair is stepped over whole, even with a 0x20 trail byte
      {"a\xB0", "a"},                    // a lone lead byte before the terminator is dropped
      {"   \xA1\xA1 ", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const TransformCase& row : cases) {
    SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
    EXPECT_TEXT(TextStripSpaces(row.text), row.expected);
  }
}

// A negative count or a null set answers null, and a count past the length answers the whole set.
TEST(BytesCommandsTest, LengthAndLeft) {
  OwnedByteSet abc("abc");
  EXPECT_EQ(BytesLength(abc.get()), 3);
  EXPECT_EQ(BytesLength(nullptr), 0);
  EXPECT_EQ(TakeBytes(BytesLeft(abc.get(), 2)).bytes, "ab");
  EXPECT_EQ(TakeBytes(BytesLeft(abc.get(), 5)).bytes, "abc");
  EXPECT_TRUE(TakeBytes(BytesLeft(abc.get(), -1)).wasNull);
  EXPECT_TRUE(TakeBytes(BytesLeft(nullptr, 3)).wasNull);
}

// The result is a new set made of the bytes before start, then the replacement, then the bytes
// after start plus count. For example, "abcdef", 2, 3, "X" keeps "a", drops "bcd", adds "X" and
// keeps "ef", giving "aXef".
TEST(BytesCommandsTest, ReplaceClampsStartAndCount) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t start, count;
    const char* replacement;  // null: omitted
    std::string expected;     // empty: the empty byte set
  };
  const Case cases[] = {
      {"insert at the front", "abcdef", 1, 0, "XY", "XYabcdef"},
      {"append beyond the end", "abc", 10, 0, "XY", "abcXY"},
      {"equal copy", "abc", 2, 0, nullptr, "abc"},
      {"replace in the middle", "abcdef", 2, 3, "X", "aXef"},
      {"remove in the middle", "abcdef", 2, 3, nullptr, "aef"},
      {"remove everything", "abc", 1, 3, nullptr, ""},
      {"start below 1 counts from the front", "abcdef", 0, 2, "Z", "Zcdef"},
      {"count beyond the rest", "abc", 2, 100, "Z", "aZ"},
      {"negative count inserts", "abc", 2, -5, "Z", "aZbc"},
      {"into the empty byte set", "", 1, 0, "Z", "Z"},
      {"empty replacement removes", "abcdef", 3, 2, "", "abef"},
      {"binary bytes", std::string("\x00\x09\x00\x00", 4), 2, 2, "\x0A", std::string("\x00\x0A\x00", 3)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    OwnedByteSet bytes(row.bytes);
    // NewByteSet answers null for zero bytes, so the "empty replacement removes" row passes null,
    // just as an omitted replacement does.
    OwnedByteSet replacement(row.replacement != nullptr ? row.replacement : "");
    void* result = BytesReplace(bytes.get(), row.start, row.count, row.replacement ? replacement.get() : nullptr);
    // Even the equal copy must be a new block, since TakeBytes frees the result while bytes still
    // owns the argument.
    EXPECT_NE(result, bytes.get());
    TakenValue taken = TakeBytes(result);
    EXPECT_EQ(taken.wasNull, row.expected.empty());
    EXPECT_EQ(taken.bytes, row.expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ByteSetBytes(bytes.get())), ByteSetLength(bytes.get())),
              row.bytes);  // the argument is lent, never changed
  }
}

// Unlike the other text commands, TextJoin answers an allocated empty text rather than null. It
// does so even when its parts are all empty or null, or when there are none.
TEST(TextJoinTest, AlwaysAnswersABlock) {
  char* empty = TextJoin({"", nullptr});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  FreeMemory(empty);
  EXPECT_EQ(TakeText(TextJoin({"c:\\sav\\", nullptr, "Save001.bin"})).bytes, "c:\\sav\\Save001.bin");
  char* none = TextJoin(0, nullptr);
  ASSERT_NE(none, nullptr);
  FreeMemory(none);
}

// Null compares as the empty text, and bytes compare unsigned, so 0x80 sorts after 'a' (0x61).
TEST(TextCompareTest, UnsignedBytesAndNullAsEmpty) {
  struct Case {
    const char* first;
    const char* second;
    int expected;
  };
  const Case cases[] = {
      {nullptr, "", 0}, {"", nullptr, 0}, {"a", "b", -1}, {"b", "a", 1}, {"ab", "a", 1},
      {"a", "ab", -1},  {"\x80", "a", 1}, {"\xD6\xD0", "\xD6\xD0", 0}, {nullptr, "a", -1},
  };
  for (const Case& row : cases) EXPECT_EQ(TextCompare(row.first, row.second), row.expected);
}

// A double argument is truncated. A triple past the count, or one tagged omitted, reads as
// omitted, and CharCode then reads the first byte.
TEST(TextCommandsTest, CommandFacesUnpackTheirTriples) {
  CommandResult result;
  const ArgumentTriple mid[] = {TextArgument("ABCDEF"), DoubleArgument(5.9), IntArgument(2)};  // 5.9 counts as 5
  CallCommand(TextMidCommand, 3, mid, &result);
  EXPECT_EQ(TakeText(static_cast<char*>(PointerResult(result))).bytes, "EF");

  const ArgumentTriple charCode[] = {TextArgument("xyz"), kOmittedArgument};
  CallCommand(CharCodeCommand, 2, charCode, &result);
  EXPECT_EQ(IntResult(result), 'x');
  CallCommand(CharCodeCommand, 1, charCode, &result);
  EXPECT_EQ(IntResult(result), 'x');

  OwnedByteSet bytes("abcdef"), replacement("XY");
  const ArgumentTriple replaceOmitted[] = {BytesArgument(bytes.get()), IntArgument(2), IntArgument(2)};
  CallCommand(BytesReplaceCommand, 3, replaceOmitted, &result);
  EXPECT_EQ(TakeBytes(PointerResult(result)).bytes, "adef");
  const ArgumentTriple replaceGiven[] = {BytesArgument(bytes.get()), IntArgument(2), IntArgument(2),
                                         BytesArgument(replacement.get())};
  CallCommand(BytesReplaceCommand, 4, replaceGiven, &result);
  EXPECT_EQ(TakeBytes(PointerResult(result)).bytes, "aXYdef");

  const ArgumentTriple notAText[] = {IntArgument(12345)};  // never read as a pointer
  CallCommand(TextLengthCommand, 1, notAText, &result);
  EXPECT_EQ(IntResult(result), 0);
  // With no arguments the text reads as omitted, and TextRight answers null.
  CallCommand(TextRightCommand, 0, nullptr, &result);
  EXPECT_EQ(PointerResult(result), nullptr);
}

}  // namespace
