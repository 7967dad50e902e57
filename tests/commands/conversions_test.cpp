/*
 * Tests the conversion routines of commands/conversions.h table by table. Each row pairs an
 * ArgumentTriple, built by the owned_values helpers or written out as three words, with the
 * expected integer, number, text or bytes. A loop checks each row under SCOPED_TRACE, so a failure
 * names its row. Texts and bytes come back as allocations that TakeText, TakeBytes or FreeMemory
 * take back. Texts in the double-byte code are written as escapes. The last test reaches the same
 * routines through their command entry points with CallCommand.
 */
#include "commands/conversions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/commands/owned_values.h"
#include "tests/support/runtime_error_catcher.h"

namespace {

// NaN is used in the rows where a conversion must fall back to zero, or to the date of day 0.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arrays for the array cases: one dimension of three ints spelling "abc", and two dimensions.
const std::uint32_t kIntArray[] = {1, 3, 0x00636261, 0x64, 0};
// Two dimensions of one element each. ToText gives empty text for it, because only a
// one-dimensional int array is read as raw bytes.
const std::uint32_t kTwoDimensionalArray[] = {2, 1, 1, 0x41};
// One dimension of two shorts packed in one word: 1 and 2. ToBytes gives 01 00 02 00, the elements
// without the two header words.
const std::uint32_t kShortArray[] = {1, 2, 0x00020001};

TEST(WidthFoldTest, FoldsFullWidthFormsAndKeepsOtherCharacters) {
  struct Case {
    const char* text;
    const char* folded;  // null: the empty text
  };
  // Both the empty text and the null text give the empty result, which the null in folded stands
  // for.
  const Case cases[] = {
      {"\xA3\xC1\xA3\xC2", "AB"},                // "ＡＢ"
      {"\xA3\xB1\xA3\xB2\xA3\xB3", "123"},       // "１２３"
      {"\xA3\xAD\xA3\xAB", "-+"},                // "－＋"
      {"\xA1\xA1" "x", " x"},                    // full-width space
      {"\xA1\xAB\xA1\xEE\xA1\xEF", "~**"},
      {"\xA3\xFE", "~"},                         // the last of the 0xA3 row
      {"\xA3\xA0", "\xA3\xA0"},                  // just below it: kept
      {"\xD6\xD0" "1", "\xD6\xD0" "1"},          // "中1": no half-width form
      {"a\xA3", "a"},                            // a lone lead byte at the end is dropped
      {"\xA3\xB1" "\xA3", "1"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
    EXPECT_TEXT(WidthFold(row.text), row.folded);
  }
}

TEST(ToIntegerTest, ByTag) {
  struct Case {
    ArgumentTriple value;
    std::int32_t expected;
  };
  // Parsing skips leading blanks, full-width space among them, then stops at the first non-digit:
  // "12abc" gives 12 and "1.5" gives 1. A sign must touch its digits, so "- 5" gives 0. Text wraps
  // modulo 2^32: 2147483648 is 2^31 and reads as INT_MIN. A 64-bit value keeps its low 32 bits, so
  // 0x100000005 gives 5. Doubles truncate toward zero. NaN and 1e30 give 0, as do dates, arrays, a
  // null byte set and an omitted argument.
  const Case cases[] = {
      {TextArgument("\xA3\xB1\xA3\xB2\xA3\xB3"), 123},  // full-width digits
      {TextArgument(""), 0},
      {TextArgument(nullptr), 0},
      {TextArgument("12abc"), 12},
      {TextArgument(" -7"), -7},
      {TextArgument("\t\n+42"), 42},
      {TextArgument("\xA3\xAD\xA3\xB7"), -7},           // full-width minus and 7
      {TextArgument("\xA1\xA1\xA3\xB5"), 5},            // full-width space, then ５
      {TextArgument("1.5"), 1},
      {TextArgument("abc"), 0},
      {TextArgument("- 5"), 0},
      {TextArgument("4294967296"), 0},                  // wraps modulo 2^32
      {TextArgument("2147483648"), INT_MIN},
      {TextArgument("4294967295"), -1},
      {BoolArgument(true), 1},
      {IntArgument(-5), -5},
      {ByteArgument(200), 200},
      {ShortArgument(-2), -2},
      {Int64Argument(0x100000005LL), 5},
      {FloatArgument(-2.9f), -2},
      {DoubleArgument(2.9), 2},
      {DoubleArgument(3e9), static_cast<std::int32_t>(3000000000u)},  // low 32 bits of the 64-bit truncation
      {DoubleArgument(kNaN), 0},
      {DoubleArgument(1e30), 0},
      {DateTimeArgument(45000.5), 0},
      {PointerArgument(kIntArray, kTagInt | kArrayFlag), 0},
      {PointerArgument(nullptr, kTagBytes), 0},
      {kOmittedArgument, 0},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ToInteger(cases[i].value), cases[i].expected);
  }
}

TEST(ToNumberTest, ByTag) {
  struct Case {
    ArgumentTriple value;
    double expected;
  };
  // An exponent without digits is ignored, so "1e" gives 1. Neither "0x10" nor "inf" is read, so
  // both give 0. A subroutine tag reads its first word unsigned: 0xFFFFFFFF gives 4294967295. A
  // date gives 0, not its day count.
  const Case cases[] = {
      {TextArgument("\xA3\xB3\xA3\xAE\xA3\xB5"), 3.5},  // "３．５"
      {TextArgument(" -1.5e3x"), -1500.0},
      {TextArgument("1e"), 1.0},
      {TextArgument("2E+2"), 200.0},
      {TextArgument(".5"), 0.5},
      {TextArgument("-.e5"), 0.0},
      {TextArgument("0x10"), 0.0},  // no hexadecimal, as the old atof
      {TextArgument("inf"), 0.0},
      {TextArgument("abc"), 0.0},
      {TextArgument(""), 0.0},
      {IntArgument(-7), -7.0},
      {BoolArgument(true), 1.0},
      {ByteArgument(255), 255.0},
      {ShortArgument(-1), -1.0},
      {Int64Argument(-3000000000LL), -3000000000.0},
      {FloatArgument(0.5f), 0.5},
      {DoubleArgument(-2.25), -2.25},
      {ArgumentTriple{0xFFFFFFFFu, 0, kTagSubroutine}, 4294967295.0},
      {DateTimeArgument(2.0), 0.0},
      {kOmittedArgument, 0.0},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ToNumber(cases[i].value), cases[i].expected);
  }
}

TEST(ToTextTest, ByTag) {
  struct Case {
    ArgumentTriple value;
    const char* expected;  // null: the empty text
  };
  // Doubles print with at most 13 significant digits, so 1/3 shows thirteen threes, and large
  // values switch to exponent form. The int array's first element 0x00636261 lies in memory as 61
  // 62 63 00, so its text stops at the zero byte after "abc".
  const Case cases[] = {
      {IntArgument(0), "0"},
      {IntArgument(-12), "-12"},
      {ByteArgument(255), "255"},
      {ShortArgument(-1), "-1"},
      {Int64Argument(-9000000000LL), "-9000000000"},
      {FloatArgument(0.1f), "0.1"},
      {DoubleArgument(1.0 / 3), "0.3333333333333"},
      {DoubleArgument(1e20), "1e+20"},
      {DoubleArgument(-2.5), "-2.5"},
      {BoolArgument(true), "\xD5\xE6"},   // "真"
      {BoolArgument(false), "\xBC\xD9"},  // "假"
      {TextArgument("ab"), "ab"},
      {TextArgument(""), nullptr},
      {PointerArgument(kIntArray, kTagInt | kArrayFlag), "abc"},  // raw bytes up to the first zero byte
      {PointerArgument(kTwoDimensionalArray, kTagInt | kArrayFlag), nullptr},
      {PointerArgument(kIntArray, kTagText | kArrayFlag), nullptr},
      {PointerArgument(nullptr, kTagBytes), nullptr},
      {ArgumentTriple{0x1234, 0, kTagSubroutine}, nullptr},
      {ArgumentTriple{0x52010001, 0x06010000, 0x00010001}, nullptr},  // a unit reference
      {kOmittedArgument, nullptr},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TEXT(ToText(cases[i].value), cases[i].expected);
  }
}

TEST(ToTextTest, ByteSetGivesItsBytesUpToTheFirstZero) {
  // The byte set's text stops at its first zero byte: "ab\0cd" gives "ab".
  OwnedByteSet bytes(std::string("ab\0cd", 5));
  EXPECT_EQ(TakeText(ToText(BytesArgument(bytes.get()))).bytes, "ab");
}

TEST(ToTextTest, TextIsAFreshCopy) {
  const char literal[] = "copy me";
  // Text input is copied into a new allocation, which the caller frees with FreeMemory.
  char* copy = ToText(TextArgument(literal));
  EXPECT_NE(copy, literal);
  EXPECT_STREQ(copy, literal);
  FreeMemory(copy);
}

TEST(ToTextTest, DateTime) {
  struct Case {
    double days;
    const char* expected;
  };
  // "年" C4EA, "月" D4C2, "日" C8D5, "时" CAB1, "分" B7D6, "秒" C3EB
  const Case cases[] = {
      {0.0, "1899\xC4\xEA" "12\xD4\xC2" "30\xC8\xD5"},
      {45000.0, "2023\xC4\xEA" "3\xD4\xC2" "15\xC8\xD5"},
      {45000.25, "2023\xC4\xEA" "3\xD4\xC2" "15\xC8\xD5" "6\xCA\xB1"},
      {45000.0 + (7 * 3600 + 8 * 60) / 86400.0, "2023\xC4\xEA" "3\xD4\xC2" "15\xC8\xD5" "7\xCA\xB1" "8\xB7\xD6"},
      {45000.0 + (10 * 3600 + 30 * 60 + 15) / 86400.0,
       "2023\xC4\xEA" "3\xD4\xC2" "15\xC8\xD5" "10\xCA\xB1" "30\xB7\xD6" "15\xC3\xEB"},
      {45000.0 + 5 / 86400.0, "2023\xC4\xEA" "3\xD4\xC2" "15\xC8\xD5" "0\xCA\xB1" "0\xB7\xD6" "5\xC3\xEB"},
      // Before the epoch the fraction is still the time of day.
      {-1.25, "1899\xC4\xEA" "12\xD4\xC2" "29\xC8\xD5" "6\xCA\xB1"},
      {-1e9, "100\xC4\xEA" "1\xD4\xC2" "1\xC8\xD5"},
      {1e9, "9999\xC4\xEA" "12\xD4\xC2" "31\xC8\xD5" "23\xCA\xB1" "59\xB7\xD6" "59\xC3\xEB"},
      {kNaN, "1899\xC4\xEA" "12\xD4\xC2" "30\xC8\xD5"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.days);
    EXPECT_EQ(TakeText(ToText(DateTimeArgument(row.days))).bytes, row.expected);
  }
}

TEST(ToHexTextTest, UpperCaseWithoutLeadingZeros) {
  EXPECT_EQ(TakeText(ToHexText(0)).bytes, "0");
  EXPECT_EQ(TakeText(ToHexText(255)).bytes, "FF");
  EXPECT_EQ(TakeText(ToHexText(0x1A)).bytes, "1A");
  // A negative value prints as its 32-bit two's complement.
  EXPECT_EQ(TakeText(ToHexText(-1)).bytes, "FFFFFFFF");
  // 1000 is 3*256 + 14*16 + 8, so it prints as 3E8.
  EXPECT_EQ(TakeText(ToHexText(1000)).bytes, "3E8");
}

TEST(ToBytesTest, ByTag) {
  struct Case {
    ArgumentTriple value;
    std::string expected;  // empty: the empty byte set (null)
  };
  // Numbers give their little-endian bytes in their own width: a bool is four bytes, a double is
  // its 8 IEEE bytes. Text gives its bytes without the terminator. Every empty result in this
  // table is a null byte set, which is why wasNull is checked against an empty expectation.
  const Case cases[] = {
      {IntArgument(9), std::string("\x09\x00\x00\x00", 4)},
      {ByteArgument(0xAB), "\xAB"},
      {ShortArgument(0x0102), "\x02\x01"},
      {BoolArgument(true), std::string("\x01\x00\x00\x00", 4)},
      {Int64Argument(0x0807060504030201LL), "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {DoubleArgument(1.0), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)},
      {FloatArgument(1.0f), std::string("\x00\x00\x80\x3F", 4)},
      {TextArgument("ab"), "ab"},
      {TextArgument(""), ""},
      {PointerArgument(kShortArray, kTagShort | kArrayFlag), std::string("\x01\x00\x02\x00", 4)},
      {PointerArgument(kIntArray, kTagText | kArrayFlag), ""},
      {ArgumentTriple{0x52010001, 0x06010000, 0x00010001}, ""},
      {kOmittedArgument, ""},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    TakenValue bytes = TakeBytes(ToBytes(cases[i].value));
    EXPECT_EQ(bytes.wasNull, cases[i].expected.empty());
    EXPECT_EQ(bytes.bytes, cases[i].expected);
  }
}

TEST(ToBytesTest, ByteSetIsCopied) {
  OwnedByteSet bytes(std::string("\x00\x01\x02", 3));
  // The result is a new byte set holding the same three bytes, zero byte included, not the
  // argument's own pointer.
  void* copy = ToBytes(BytesArgument(bytes.get()));
  EXPECT_NE(copy, bytes.get());
  EXPECT_EQ(TakeBytes(copy).bytes, std::string("\x00\x01\x02", 3));
}

TEST(FloorToIntegerTest, FloorsWithANearWholeFractionRoundedAway) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  // A fraction within about 5e-13 of the next whole number rounds up to it: 2.9999999999995 gives
  // 3. A fraction 1e-9 below it does not: 2.999999999 gives 2. Negative values floor away from
  // zero: -2.3 gives -3.
  const Case cases[] = {
      {2.7, 2},   {-2.3, -3}, {2.9999999999995, 3}, {-0.5, -1}, {-2.9999999999995, -3},
      // The whole part of this one is -0; it still rounds to -1, not to +1.
      {-0.9999999999995, -1},
      {2.999999999, 2}, {5.0, 5}, {0.0, 0}, {kNaN, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(FloorToInteger(row.value), row.expected);
  }
}

TEST(PowerTest, PowersOfTheSaveEditor) {
  EXPECT_EQ(Power(16, 2), 256.0);
  EXPECT_EQ(Power(2, 10), 1024.0);
  EXPECT_EQ(Power(8, 0), 1.0);
}

TEST(RemainderTest, TakesEachDivisorInTurn) {
  // The remainder takes the dividend's sign, so -7 mod 2 is -1. A fractional part is kept: 7.5 mod
  // 2 is 1.5.
  EXPECT_EQ(Remainder(7, 2), 1.0);
  EXPECT_EQ(Remainder(-7, 2), -1.0);
  EXPECT_EQ(Remainder(7.5, 2), 1.5);
  const double divisors[] = {7, 3};
  EXPECT_EQ(Remainder(100, divisors, 2), 2.0);  // 100 mod 7 = 2, 2 mod 3 = 2
}

TEST(RemainderTest, ZeroDivisorIsTheRunTimeError) {
  // While the catcher is in scope, the run-time error arrives as a RuntimeErrorRaised exception,
  // so reaching the line after the call means no error was raised.
  RuntimeErrorCatcher catcher;
  const double divisors[] = {4, 0};
  for (int count : {1, 2}) {
    try {
      // In the list form the zero is the second divisor: 10 mod 4 gives 2, then the zero raises
      // the same error, with code 0, as the single form does.
      count == 1 ? Remainder(7, 0) : Remainder(10, divisors, 2);
      ADD_FAILURE() << "a zero divisor returned";
    } catch (const RuntimeErrorRaised& error) {
      EXPECT_EQ(error.code, 0);
      EXPECT_EQ(error.message, "\xB2\xBB\xC4\xDC\xC7\xF3\xD3\xE0\xCA\xFD\xD3\xDA\xC1\xE3");  // "不能求余数于零"
    }
  }
}

TEST(ConversionCommandsTest, UnpackTheirTriples) {
  CommandResult result;
  const ArgumentTriple text[] = {TextArgument(" 42")};
  CallCommand(ToIntegerCommand, 1, text, &result);
  EXPECT_EQ(IntResult(result), 42);
  CallCommand(ToNumberCommand, 1, text, &result);
  EXPECT_EQ(DoubleResult(result), 42.0);

  const ArgumentTriple number[] = {DoubleArgument(-1.5)};
  CallCommand(ToTextCommand, 1, number, &result);
  EXPECT_EQ(TakeText(static_cast<char*>(PointerResult(result))).bytes, "-1.5");
  // Floor of -1.5 through the command is -2, matching FloorToInteger.
  CallCommand(FloorToIntegerCommand, 1, number, &result);
  EXPECT_EQ(IntResult(result), -2);
  CallCommand(ToBytesCommand, 1, number, &result);
  EXPECT_EQ(TakeBytes(PointerResult(result)).bytes.size(), 8u);

  const ArgumentTriple hex[] = {IntArgument(-1)};
  CallCommand(ToHexTextCommand, 1, hex, &result);
  EXPECT_EQ(TakeText(static_cast<char*>(PointerResult(result))).bytes, "FFFFFFFF");

  // The exponent is passed as an int and the base as a double: 16^3 is 4096.
  const ArgumentTriple power[] = {DoubleArgument(16), IntArgument(3)};
  CallCommand(PowerCommand, 2, power, &result);
  EXPECT_EQ(DoubleResult(result), 4096.0);

  // The trailing 3 is an int among double arguments, and the result is the same 2 as the list form
  // in RemainderTest.
  const ArgumentTriple remainder[] = {DoubleArgument(100), DoubleArgument(7), IntArgument(3)};
  CallCommand(RemainderCommand, 3, remainder, &result);
  EXPECT_EQ(DoubleResult(result), 2.0);
}

}  // namespace
