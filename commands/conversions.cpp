/*
 * Converts the interpreter's tagged argument values between integers, doubles, texts and byte
 * sets, and also provides floor, power and remainder. A text first passes through FoldWidth, so
 * full-width digits and signs read like ASCII. ParseInteger or ParseNumber then reads its leading
 * number the way atoi and atof do. Numbers are taken from a triple's raw bits by the ByteOf to
 * DoubleOf readers, chosen by the tag. Each command face at the end takes its arguments by
 * position, converts them where a number is needed, and hands the typed result to a CommandResult
 * setter; text and byte results come from NewText or NewByteSet.
 */
#include "commands/conversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/runtime_error.h"

namespace {

constexpr char kTrue[] = "\xD5\xE6";                                                  // "真"
constexpr char kFalse[] = "\xBC\xD9";                                                 // "假"
constexpr char kZeroDivisor[] = "\xB2\xBB\xC4\xDC\xC7\xF3\xD3\xE0\xCA\xFD\xD3\xDA\xC1\xE3";  // "不能求余数于零"

// The one fold behind WidthFold, ToInteger and ToNumber.
std::string FoldWidth(const char* text) {
  // Bytes that are not lead bytes are copied one at a time. A lead byte always takes the next byte
  // with it, so a trail byte that looks like ASCII is never folded on its own.
  std::string folded;
  if (text == nullptr) return folded;
  const auto* byte = reinterpret_cast<const unsigned char*>(text);
  while (*byte != 0) {
    unsigned char lead = *byte;
    if (!IsLeadByte(lead)) {
      folded += static_cast<char>(lead);
      ++byte;
      continue;
    }
    // Reading byte[1] stays in bounds because the lead byte was not the terminator; if byte[1] is
    // the terminator, the loop stops at the next line.
    unsigned char trail = byte[1];
    if (trail == 0) break;  // a lone lead byte before the terminator is dropped
    if (lead == 0xA1 && trail == 0xA1) {
      folded += ' ';
    } else if (lead == 0xA1 && trail == 0xAB) {
      folded += '~';
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      folded += '*';
    } else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      // The 0xA3 row lies 0x80 above ASCII: 0xA3 0xC1 gives 0xC1 - 0x80 = 0x41, 'A', and trails
      // 0xA1 to 0xFE map to 0x21 to 0x7E.
      folded += static_cast<char>(trail - 0x80);
    } else {
      // Any other pair is copied unchanged as two bytes.
      folded += static_cast<char>(lead);
      folded += static_cast<char>(trail);
    }
    byte += 2;
  }
  return folded;
}

// The white space that atoi and atof skip in the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads optional white space, one sign and the leading digits, and ignores whatever follows: "
// -12abc" gives -12, "abc" gives 0, and "4294967297" wraps to 1.
std::int32_t ParseInteger(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint32_t value = 0;  // unsigned, so that overflow wraps modulo 2^32 as the old atoi did
  while (at < text.size() && IsDigit(text[at])) value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
  // Negation is also done in unsigned arithmetic, so "-2147483648" yields the lowest 32-bit value
  // without any signed overflow.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

// Only the forms that the old atof knew (no hexadecimal, no "inf" or "nan"): the prefix
// is cut out first and then converted.
double ParseNumber(const std::string& text) {
  // The scan only measures the prefix, and strtod converts the cut-out copy, so it never reads
  // forms beyond these: " -.5e+2x" becomes "-.5e+2", which is -50.
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  std::size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  }
  // A sign or point with no digit on either side is not a number, so "." and "-" give 0.
  if (digits == 0) return 0.0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    // An 'e' without digits after it, as in "1e" or "1e+", stays outside the prefix, so both read
    // as 1.
    if (exponent < text.size() && IsDigit(text[exponent])) {
      at = exponent;
      while (at < text.size() && IsDigit(text[at])) ++at;
    }
  }
  std::string number = text.substr(start, at - start);
  return std::strtod(number.c_str(), nullptr);
}

// Int64Of and DoubleOf use all 64 bits from ArgumentBits; the narrower readers use only the low
// word, and ShortOf reads a low of 0xFFFF as -1.
std::uint8_t ByteOf(const ArgumentTriple& value) { return static_cast<std::uint8_t>(value.low); }
std::int16_t ShortOf(const ArgumentTriple& value) { return static_cast<std::int16_t>(value.low & 0xFFFF); }
std::int32_t IntOf(const ArgumentTriple& value) { return static_cast<std::int32_t>(value.low); }
std::int64_t Int64Of(const ArgumentTriple& value) { return static_cast<std::int64_t>(ArgumentBits(value)); }

float FloatOf(const ArgumentTriple& value) {
  float number;
  // The float's bit pattern is taken from the low word, not converted from an integer.
  std::memcpy(&number, &value.low, sizeof number);
  return number;
}

double DoubleOf(const ArgumentTriple& value) {
  std::uint64_t bits = ArgumentBits(value);
  double number;
  std::memcpy(&number, &bits, sizeof number);
  return number;
}

char* NewTextFrom(const std::string& text) { return NewText(text.data(), text.size()); }

template <typename... Values>
char* FormattedText(const char* format, Values... values) {
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, format, values...);
  // A zero or negative length from snprintf gives null instead of a text.
  return length > 0 ? NewText(buffer, static_cast<std::size_t>(length)) : nullptr;
}

// Raw bytes as text, up to the first zero byte.
char* TextOfBytes(const unsigned char* bytes, std::size_t count) {
  // An empty range gives null without calling NewText; the bytes 'A', 'B', 0, 'C' give the
  // two-byte text "AB".
  if (count == 0) return nullptr;
  const void* zero = std::memchr(bytes, 0, count);
  std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes) : count;
  return NewText(reinterpret_cast<const char*>(bytes), length);
}

// Days from 1899-12-30 to the civil date: the proleptic Gregorian calendar counted from
// 1970-01-01, which lies 25569 days later.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Shifts the count to days since 0000-03-01, so each 400-year era of 146097 days starts right
  // after a leap day; for days 0, z is 693899, era is 4 and dayOfEra is 109511.
  std::int64_t z = days - 25569 + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t dayOfEra = z - era * 146097;
  // Removing the era's leap days before dividing by 365 gives the year within the era: dayOfEra
  // 109511 gives yearOfEra 299 and dayOfYear 304.
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March, so February comes last and leap days fall at the end. Day 304
  // gives shiftedMonth 9, then day 30, month 12 and year 1899, so days 0 is 1899-12-30.
  std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// "%d年%d月%d日", then the time of day unless it is midnight, to the nearest second.
// The whole part counts days (negative before 1899-12-30); the fraction, whatever the
// sign, is the time of day.
std::string DateTimeText(double value) {
  // The value is clamped to the span from 100-01-01 to 9999-12-31 23:59:59; NaN fails every
  // comparison and becomes 0, which is 1899-12-30 at midnight.
  constexpr double kFirstDay = -657434.0;                    // 100-01-01
  constexpr double kLastMoment = 2958465.0 + 86399.0 / 86400;  // 9999-12-31 23:59:59
  if (!(value >= kFirstDay)) value = std::isnan(value) ? 0.0 : kFirstDay;
  if (value > kLastMoment) value = kLastMoment;
  double whole = std::trunc(value);
  auto days = static_cast<std::int64_t>(whole);
  // A negative value's fraction is also time forward from midnight: -1.25 is day -1, 1899-12-29,
  // at 6 hours.
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * 86400.0));
  // Rounding to the second can reach 86400, as 0.9999999 does; this is carried into the next day,
  // giving 1899-12-31 with no time shown.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  int year, month, day;
  CivilFromDays(days, year, month, day);
  char buffer[96];
  // "年", "月", "日", "时", "分", "秒"
  int length = std::snprintf(buffer, sizeof buffer, "%d\xC4\xEA%d\xD4\xC2%d\xC8\xD5", year, month, day);
  std::string text(buffer, static_cast<std::size_t>(length));
  int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60),
      second = static_cast<int>(seconds % 60);
  // The time shows units up to the last nonzero one: 1 hour 30 minutes shows hour and minute but
  // no second, and midnight adds nothing.
  if (second != 0)
    length = std::snprintf(buffer, sizeof buffer, "%d\xCA\xB1%d\xB7\xD6%d\xC3\xEB", hour, minute, second);
  else if (minute != 0)
    length = std::snprintf(buffer, sizeof buffer, "%d\xCA\xB1%d\xB7\xD6", hour, minute);
  else if (hour != 0)
    length = std::snprintf(buffer, sizeof buffer, "%d\xCA\xB1", hour);
  else
    length = 0;
  text.append(buffer, static_cast<std::size_t>(length));
  return text;
}

// Little-endian bytes of the low `size` bytes of the value's 64 bits.
void* BytesOfValue(std::uint64_t bits, std::size_t size) {
  unsigned char bytes[8];
  // The low byte comes first whatever the host's byte order: 0x01020304 with size 4 gives 04 03 02
  // 01.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return NewByteSet(bytes, size);
}

}  // namespace

char* WidthFold(const char* text) { return NewTextFrom(FoldWidth(text)); }

// NaN and values outside the 64-bit range fail this test and give 0. Other values truncate toward
// zero and keep their low 32 bits, so 2147483648.0 gives -2147483648 and 4294967296.5 gives 0.
std::int32_t IntegerFromNumber(double value) {
  constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
  if (!(value >= -kInt64Limit && value < kInt64Limit)) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

std::int32_t ToInteger(const char* text) { return ParseInteger(FoldWidth(text)); }

// Int64, subroutine and truth values keep only their low word. Floats and doubles go through
// IntegerFromNumber, and tags not listed, such as byte sets or arrays, give 0.
std::int32_t ToInteger(const ArgumentTriple& value) {
  switch (value.tag) {
    case kTagText:
      return ToInteger(TextOfArgument(value));
    case kTagBool:
    case kTagInt:
    case kTagInt64:
    case kTagSubroutine:
      return IntOf(value);
    case kTagByte:
      return ByteOf(value);
    case kTagShort:
      return ShortOf(value);
    case kTagFloat:
      return IntegerFromNumber(FloatOf(value));
    case kTagDouble:
      return IntegerFromNumber(DoubleOf(value));
    default:
      return 0;
  }
}

double ToNumber(const char* text) { return ParseNumber(FoldWidth(text)); }

// Unlike ToInteger, an int64 keeps all 64 bits here, and a subroutine's 64 bits are read as an
// unsigned count.
double ToNumber(const ArgumentTriple& value) {
  switch (value.tag) {
    case kTagText:
      return ToNumber(TextOfArgument(value));
    case kTagBool:
    case kTagInt:
      return IntOf(value);
    case kTagByte:
      return ByteOf(value);
    case kTagShort:
      return ShortOf(value);
    case kTagInt64:
      return static_cast<double>(Int64Of(value));
    case kTagFloat:
      return FloatOf(value);
    case kTagDouble:
      return DoubleOf(value);
    case kTagSubroutine:
      return static_cast<double>(ArgumentBits(value));
    default:
      return 0.0;
  }
}

char* ToText(std::int32_t value) { return FormattedText("%d", value); }

char* ToText(const ArgumentTriple& value) {
  // An array converts only when its elements are numeric and it has one dimension; its element
  // bytes are then read as text up to the first zero byte.
  if (IsArrayTag(value.tag)) {
    std::uint32_t elementTag = value.tag & ~static_cast<std::uint32_t>(kArrayFlag);
    const void* array = ArgumentPointer(value);
    if (!IsNumericTag(elementTag) || ArrayDimensionCount(array) != 1) return nullptr;
    return TextOfBytes(ArrayElements(array), static_cast<std::size_t>(ArrayElementCount(array)) * ValueSize(elementTag));
  }
  switch (value.tag) {
    case kTagBytes: {
      const void* byteSet = ArgumentPointer(value);
      return TextOfBytes(ByteSetBytes(byteSet), ByteSetLength(byteSet));
    }
    case kTagByte:
      return FormattedText("%u", static_cast<unsigned>(ByteOf(value)));
    case kTagShort:
      return FormattedText("%d", static_cast<int>(ShortOf(value)));
    case kTagInt:
      return ToText(IntOf(value));
    case kTagInt64:
      return FormattedText("%lld", static_cast<long long>(Int64Of(value)));
    case kTagFloat:
      return FormattedText("%.6g", static_cast<double>(FloatOf(value)));
    case kTagDouble:
      return FormattedText("%.13g", DoubleOf(value));
    case kTagText: {
      const char* text = TextOfArgument(value);
      return NewText(text, TextByteCount(text));
    }
    case kTagBool:
      // Any nonzero low word counts as true.
      return NewTextFrom(value.low != 0 ? kTrue : kFalse);
    case kTagDateTime:
      // A date-time shares the double's bit layout and is formatted by DateTimeText.
      return NewTextFrom(DateTimeText(DoubleOf(value)));
    default:
      return nullptr;
  }
}

// The cast makes negatives print in two's complement: -1 gives "FFFFFFFF" and 255 gives "FF".
char* ToHexText(std::int32_t value) { return FormattedText("%X", static_cast<unsigned>(value)); }

// Unlike ToText, this accepts an array of any dimension count and copies all its elements, zero
// bytes included.
void* ToBytes(const ArgumentTriple& value) {
  if (IsArrayTag(value.tag)) {
    std::uint32_t elementTag = value.tag & ~static_cast<std::uint32_t>(kArrayFlag);
    if (!IsNumericTag(elementTag)) return nullptr;
    const void* array = ArgumentPointer(value);
    return NewByteSet(ArrayElements(array), static_cast<std::size_t>(ArrayElementCount(array)) * ValueSize(elementTag));
  }
  if (!IsBasicTag(value.tag)) return nullptr;
  switch (value.tag) {
    case kTagText: {
      const char* text = TextOfArgument(value);
      return NewByteSet(text, TextByteCount(text));
    }
    case kTagBytes: {
      const void* byteSet = ArgumentPointer(value);
      return NewByteSet(ByteSetBytes(byteSet), ByteSetLength(byteSet));
    }
    default:
      // Any other basic value gives its ValueSize low bytes, so a short 0x1234 gives 34 12.
      return BytesOfValue(ArgumentBits(value), ValueSize(value.tag));
  }
}

// -2.5 has fraction -0.5 and floors to -3, while 2.9999999999995 has a fraction above the
// threshold, becomes 3 and stays 3.
std::int32_t FloorToInteger(double value) {
  double whole;
  double fraction = std::modf(value, &whole);
  // A fraction within 1e-12 of 1 counts as the next whole number away from zero. The
  // direction follows the sign of the value, so that -0.9999999999995 gives -1 although
  // its whole part is -0.
  if (std::fabs(fraction) > 0.999999999999) value = fraction > 0 ? whole + 1 : whole - 1;
  return IntegerFromNumber(std::floor(value));
}

double Power(double base, double exponent) { return std::pow(base, exponent); }

// Divisors apply left to right: 7 by 4 and then 2 gives fmod(7, 4) = 3, then fmod(3, 2) = 1. Each
// zero check runs before its fmod, and a count of 0 returns the dividend unchanged.
double Remainder(double dividend, const double* divisors, int divisorCount) {
  for (int i = 0; i < divisorCount; ++i) {
    if (divisors[i] == 0) ReportRuntimeErrorMessage(kZeroDivisor);
    dividend = std::fmod(dividend, divisors[i]);
  }
  return dividend;
}

double Remainder(double dividend, double divisor) { return Remainder(dividend, &divisor, 1); }

// --- command faces ----------------------------------------------------------------

void ToIntegerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetIntResult(result, ToInteger(ArgumentAt(argumentCount, arguments, 0)));
}

void ToNumberCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetDoubleResult(result, ToNumber(ArgumentAt(argumentCount, arguments, 0)));
}

void ToTextCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, ToText(ArgumentAt(argumentCount, arguments, 0)));
}

void ToHexTextCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  // The value is first made an integer, so 255.9 gives "FF".
  SetPointerResult(result, ToHexText(ToInteger(ArgumentAt(argumentCount, arguments, 0))));
}

void ToBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, ToBytes(ArgumentAt(argumentCount, arguments, 0)));
}

void FloorToIntegerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  // FloorToInteger takes a double, so a text argument is first read as ToNumber reads it.
  SetIntResult(result, FloorToInteger(ToNumber(ArgumentAt(argumentCount, arguments, 0))));
}

void PowerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetDoubleResult(result, Power(ToNumber(ArgumentAt(argumentCount, arguments, 0)),
                                ToNumber(ArgumentAt(argumentCount, arguments, 1))));
}

// Every argument after the first is a divisor; with only one argument, the dividend comes back
// unchanged.
void RemainderCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  std::vector<double> divisors;
  for (int i = 1; i < argumentCount; ++i) divisors.push_back(ToNumber(ArgumentAt(argumentCount, arguments, i)));
  SetDoubleResult(result, Remainder(ToNumber(ArgumentAt(argumentCount, arguments, 0)), divisors.data(),
                                    static_cast<int>(divisors.size())));
}
