#pragma once
// The conversion commands. Each has a typed face that the save editor calls directly and
// a command face that unpacks argument triples into it. Text and byte-set results are
// fresh blocks (or null for empty) that the caller frees with FreeMemory.
#include <cstdint>

#include "commands/values.h"

// Folds the full-width forms of GBK (digits, letters, signs, the full-width space) to
// ASCII; other double-byte characters are kept whole and a lone lead byte at the end is
// dropped.
char* WidthFold(const char* text);

// Any basic value to a 32-bit integer; texts are folded and read as atoi reads them,
// wrapping modulo 2^32.
std::int32_t ToInteger(const ArgumentTriple& value);
std::int32_t ToInteger(const char* text);

// Any basic value to a double; texts are folded and read as atof reads them.
double ToNumber(const ArgumentTriple& value);
double ToNumber(const char* text);

// Any value to its text: numbers in decimal, "真" or "假", dates as 年月日 with the time,
// raw bytes for a byte set or a one-dimensional numeric array.
char* ToText(const ArgumentTriple& value);
char* ToText(std::int32_t value);

// Upper-case hexadecimal without leading zeros; negative numbers in two's complement.
char* ToHexText(std::int32_t value);

// The bytes of a value: a text without its terminator, a copy of a byte set, an array's
// elements, or a number's own little-endian bytes.
void* ToBytes(const ArgumentTriple& value);

// Floor, except that a fraction within 1e-12 of a whole number counts as that number.
std::int32_t FloorToInteger(double value);
double Power(double base, double exponent);
// The floating remainder of dividend by each divisor in turn; a zero divisor is the
// run-time error "不能求余数于零".
double Remainder(double dividend, double divisor);
double Remainder(double dividend, const double* divisors, int divisorCount);

// How a number passed where an integer is expected becomes one: truncation toward zero
// to 64 bits, of which the low 32 are kept. NaN and numbers beyond 64 bits give 0, as the
// processor's conversion gives its "indefinite" value whose low half is 0.
std::int32_t IntegerFromNumber(double value);

void ToIntegerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void ToNumberCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void ToTextCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void ToHexTextCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void ToBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FloorToIntegerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void PowerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void RemainderCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
