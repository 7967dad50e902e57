#pragma once
// Typed values: what crosses between the program's code, the commands and the frame.
//
// Ownership: a text or byte set returned by a command is a fresh block from AllocMemory
// that the caller releases with FreeMemory; null is the empty text and the empty byte
// set and needs no release. Arguments are lent: a command never frees, keeps or changes
// an argument's block.
#include <cstddef>
#include <cstdint>
#include <memory>

// Value type tags. Bit kArrayFlag marks an array of the tagged element type; 0 an omitted argument.
enum ValueTag : std::uint32_t {
  kTagOmitted = 0,
  kTagByte = 0x80000101,
  kTagShort = 0x80000201,
  kTagInt = 0x80000301,
  kTagInt64 = 0x80000401,
  kTagFloat = 0x80000501,
  kTagDouble = 0x80000601,
  kTagBool = 0x80000002,
  kTagDateTime = 0x80000003,
  kTagText = 0x80000004,
  kTagBytes = 0x80000005,
  kTagSubroutine = 0x80000006,
  kArrayFlag = 0x20000000,
};

// One argument of a command: three 32-bit words, 12 bytes apart. A 32-bit value or a
// pointer sits in the low word; 64-bit values, and pointers of a 64-bit build, use both.
struct ArgumentTriple {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t tag;
};
static_assert(sizeof(ArgumentTriple) == 12, "argument triples lie 12 bytes apart");

// The three-word result of a command, zeroed before the call: a 32-bit result in the
// first word, a 64-bit result (and a pointer of a 64-bit build) in the first two.
struct CommandResult {
  std::uint32_t words[3];
};

using CommandFunction = void (*)(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);

// Zeroes the result record and calls the command, as the frame's entry does.
void CallCommand(CommandFunction command, int argumentCount, const ArgumentTriple* arguments,
                 CommandResult* result);

// --- tags -------------------------------------------------------------------------

// 0x80000000 to 0xBFFFFFFF, the array flag aside.
bool IsBasicTag(std::uint32_t tag);
// byte, short, int, int64, float and double: the basic tags whose low byte is 1.
bool IsNumericTag(std::uint32_t tag);
bool IsArrayTag(std::uint32_t tag);
// Bytes of one value or array element of a basic tag; text, byte-set and subroutine
// values are addresses and take a whole pointer. 0 for any other tag.
std::size_t ValueSize(std::uint32_t tag);

// --- texts ------------------------------------------------------------------------
// A text is a zero-terminated GBK byte string; lengths and positions count bytes.

// A fresh text of the given bytes and a terminator; null when length is 0.
char* NewText(const char* bytes, std::size_t length);
// Bytes before the terminator; a null text counts as empty.
std::size_t TextByteCount(const char* text);
// A byte of 0x80 or more starts a double-byte character; the byte after it is its trail byte.
inline bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

// --- byte sets --------------------------------------------------------------------
// A byte set is a block of a 32-bit 1 (the dimension count of a one-dimensional byte
// array), a 32-bit length n and the n bytes.
constexpr std::size_t kByteSetHeaderSize = 8;

// Owns a byte set (or any block of the frame's memory) and frees it.
struct ByteSetDeleter {
  void operator()(void* byteSet) const;
};
using ByteSetHolder = std::unique_ptr<void, ByteSetDeleter>;

// A fresh byte set holding a copy of the bytes; null when length is 0.
void* NewByteSet(const void* bytes, std::size_t length);
// A fresh byte set of length bytes left for the caller to fill; null when length is 0.
void* NewUninitialisedByteSet(std::size_t length);
// The same through the unchecked allocation: null also when the block cannot be had.
void* TryNewUninitialisedByteSet(std::size_t length);
std::size_t ByteSetLength(const void* byteSet);  // 0 for null
const unsigned char* ByteSetBytes(const void* byteSet);
unsigned char* ByteSetBytes(void* byteSet);

// --- arrays -----------------------------------------------------------------------
// An array is a block of a 32-bit dimension count d, d 32-bit sizes and the elements in
// row-major order; text and byte-set elements are pointers to their own blocks.

std::uint32_t ArrayDimensionCount(const void* array);  // 0 for null
std::uint64_t ArrayElementCount(const void* array);    // the product of the sizes
const unsigned char* ArrayElements(const void* array);
// A fresh one-dimensional array of count zero-filled elements of the given size.
void* NewArray(std::uint32_t count, std::size_t elementSize);

// --- argument triples -------------------------------------------------------------

ArgumentTriple ByteArgument(std::uint8_t value);
ArgumentTriple ShortArgument(std::int16_t value);
ArgumentTriple IntArgument(std::int32_t value);
ArgumentTriple Int64Argument(std::int64_t value);
ArgumentTriple FloatArgument(float value);
ArgumentTriple DoubleArgument(double value);
ArgumentTriple BoolArgument(bool value);
ArgumentTriple DateTimeArgument(double daysSince18991230);
ArgumentTriple TextArgument(const char* text);
ArgumentTriple BytesArgument(const void* byteSet);
// An array of elements of elementTag: the tag carries the array flag.
ArgumentTriple ArrayArgument(const void* array, std::uint32_t elementTag);
ArgumentTriple PointerArgument(const void* pointer, std::uint32_t tag);
constexpr ArgumentTriple kOmittedArgument = {0, 0, kTagOmitted};

// The value as 64 bits: low word, then high word.
std::uint64_t ArgumentBits(const ArgumentTriple& argument);
void* ArgumentPointer(const ArgumentTriple& argument);
bool IsOmitted(const ArgumentTriple& argument);
// The argument at index, or an omitted one when the caller passed fewer.
const ArgumentTriple& ArgumentAt(int argumentCount, const ArgumentTriple* arguments, int index);
// The text or byte set of an argument, null when it carries another type.
const char* TextOfArgument(const ArgumentTriple& argument);
const void* ByteSetOfArgument(const ArgumentTriple& argument);

// --- results ----------------------------------------------------------------------

void SetIntResult(CommandResult* result, std::int32_t value);
void SetBoolResult(CommandResult* result, bool value);
void SetDoubleResult(CommandResult* result, double value);
void SetPointerResult(CommandResult* result, const void* pointer);

std::int32_t IntResult(const CommandResult& result);
double DoubleResult(const CommandResult& result);
void* PointerResult(const CommandResult& result);
