/*
 * Gives typed values their layout: tag tests and sizes, texts as zero-terminated blocks, and byte
 * sets and arrays as blocks that open with 32-bit words. Argument triples carry a value's 64 bits,
 * split into a low and a high word, alongside its tag, and results travel in a three-word record.
 * Producers build triples with the Argument functions. Commands read them back through ArgumentAt
 * and the typed accessors, then answer through the Set...Result functions. When called through
 * CallCommand, a setter that writes fewer words leaves the rest zero.
 */
#include "commands/values.h"

#include <cstring>

#include "base/memory.h"

void CallCommand(CommandFunction command, int argumentCount, const ArgumentTriple* arguments,
                 CommandResult* result) {
  *result = CommandResult{};
  // Because the record is zeroed first, a command that sets nothing answers 0 or null, and the
  // single word written by SetIntResult is read with a zero high word.
  command(result, argumentCount, arguments);
}

// --- tags -------------------------------------------------------------------------

bool IsBasicTag(std::uint32_t tag) {
  // Only the array flag is masked off, so an array of texts, 0xA0000004, is checked as 0x80000004
  // and passes.
  std::uint32_t element = tag & ~static_cast<std::uint32_t>(kArrayFlag);
  return element >= 0x80000000u && element <= 0xBFFFFFFFu;
}

bool IsNumericTag(std::uint32_t tag) {
  switch (tag) {
    case kTagByte:
    case kTagShort:
    case kTagInt:
    case kTagInt64:
    case kTagFloat:
    case kTagDouble:
      return true;
    default:
      return false;
  }
}

bool IsArrayTag(std::uint32_t tag) { return tag != kTagOmitted && (tag & kArrayFlag) != 0; }

std::size_t ValueSize(std::uint32_t tag) {
  switch (tag) {
    case kTagByte:
      return 1;
    case kTagShort:
      return 2;
    case kTagInt:
    case kTagFloat:
    case kTagBool:
      return 4;
    case kTagInt64:
    case kTagDouble:
    case kTagDateTime:
      return 8;
    case kTagText:
    case kTagBytes:
    case kTagSubroutine:
      return sizeof(void*);
    default:
      return 0;
  }
}

// --- texts ------------------------------------------------------------------------

char* NewText(const char* bytes, std::size_t length) {
  if (length == 0) return nullptr;
  auto* text = static_cast<char*>(AllocMemory(length + 1));
  std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

std::size_t TextByteCount(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// --- byte sets --------------------------------------------------------------------

namespace {

std::uint32_t ReadWord(const void* at) {
  std::uint32_t word;
  // memcpy allows any alignment of at and reads the word in the host's byte order.
  std::memcpy(&word, at, sizeof word);
  return word;
}

void WriteWord(void* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

namespace {

void* FormatByteSet(void* block, std::size_t length) {
  // A null block, such as a failed unchecked allocation, passes through, so the Try variant
  // answers null.
  if (block == nullptr) return nullptr;
  // The leading 1 makes the byte set read as a one-dimensional array, so ArrayElements on it lands
  // at offset 8, on the bytes.
  WriteWord(block, 1);
  WriteWord(static_cast<unsigned char*>(block) + 4, static_cast<std::uint32_t>(length));
  return block;
}

}  // namespace

void* NewUninitialisedByteSet(std::size_t length) {
  return length != 0 ? FormatByteSet(AllocMemory(kByteSetHeaderSize + length), length) : nullptr;
}

void* TryNewUninitialisedByteSet(std::size_t length) {
  return length != 0 ? FormatByteSet(AllocMemoryUnchecked(kByteSetHeaderSize + length), length) : nullptr;
}

void ByteSetDeleter::operator()(void* byteSet) const { FreeMemory(byteSet); }

void* NewByteSet(const void* bytes, std::size_t length) {
  void* block = NewUninitialisedByteSet(length);
  // The copy runs only on a real block, so a length of 0 never reads bytes, which may then be
  // null.
  if (block != nullptr) std::memcpy(ByteSetBytes(block), bytes, length);
  return block;
}

std::size_t ByteSetLength(const void* byteSet) {
  return byteSet != nullptr ? ReadWord(static_cast<const unsigned char*>(byteSet) + 4) : 0;
}

const unsigned char* ByteSetBytes(const void* byteSet) {
  return byteSet != nullptr ? static_cast<const unsigned char*>(byteSet) + kByteSetHeaderSize : nullptr;
}

unsigned char* ByteSetBytes(void* byteSet) {
  return byteSet != nullptr ? static_cast<unsigned char*>(byteSet) + kByteSetHeaderSize : nullptr;
}

// --- arrays -----------------------------------------------------------------------

std::uint32_t ArrayDimensionCount(const void* array) { return array != nullptr ? ReadWord(array) : 0; }

std::uint64_t ArrayElementCount(const void* array) {
  std::uint32_t dimensions = ArrayDimensionCount(array);
  if (dimensions == 0) return 0;
  auto* sizes = static_cast<const unsigned char*>(array) + 4;
  std::uint64_t count = 1;
  // The product runs in 64 bits. Sizes 3 and 4 give 12, and a size of 0 in any dimension gives 0.
  for (std::uint32_t i = 0; i < dimensions; ++i) count *= ReadWord(sizes + 4 * i);
  return count;
}

const unsigned char* ArrayElements(const void* array) {
  if (array == nullptr) return nullptr;
  // Elements follow the count word and one size word per dimension, so two dimensions put them at
  // offset 12.
  return static_cast<const unsigned char*>(array) + 4 + 4 * static_cast<std::size_t>(ArrayDimensionCount(array));
}

void* NewArray(std::uint32_t count, std::size_t elementSize) {
  // The header is 8 bytes because a one-dimensional array has one size word. A count of 0 still
  // gets a block.
  std::size_t elementBytes = static_cast<std::size_t>(count) * elementSize;
  auto* block = static_cast<unsigned char*>(AllocMemory(8 + elementBytes));
  WriteWord(block, 1);
  WriteWord(block + 4, count);
  std::memset(block + 8, 0, elementBytes);
  return block;
}

// --- argument triples -------------------------------------------------------------

namespace {

ArgumentTriple FromBits(std::uint64_t bits, std::uint32_t tag) {
  // The value is split into low and high halves, and ArgumentBits joins them back, so any 64-bit
  // value round-trips.
  return ArgumentTriple{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32), tag};
}

template <typename Value>
std::uint64_t BitsOf(Value value) {
  static_assert(sizeof(Value) <= 8, "a value fits the two words of a triple");
  std::uint64_t bits = 0;
  // The value's bytes are copied into the start of a zeroed 64-bit word, so a float keeps its bit
  // pattern and the unused bytes stay 0.
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

}  // namespace

// The byte is zero-extended: 255 arrives as low 255, high 0.
ArgumentTriple ByteArgument(std::uint8_t value) { return FromBits(value, kTagByte); }
// A short travels sign-extended in the low word, as a 32-bit push would carry it.
ArgumentTriple ShortArgument(std::int16_t value) {
  return FromBits(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), kTagShort);
}
// A negative int keeps its 32-bit pattern in the low word with a zero high word, so -1 is low
// 0xFFFFFFFF, high 0.
ArgumentTriple IntArgument(std::int32_t value) { return FromBits(static_cast<std::uint32_t>(value), kTagInt); }
ArgumentTriple Int64Argument(std::int64_t value) { return FromBits(static_cast<std::uint64_t>(value), kTagInt64); }
ArgumentTriple FloatArgument(float value) { return FromBits(BitsOf(value), kTagFloat); }
ArgumentTriple DoubleArgument(double value) { return FromBits(BitsOf(value), kTagDouble); }
ArgumentTriple BoolArgument(bool value) { return FromBits(value ? 1 : 0, kTagBool); }
ArgumentTriple DateTimeArgument(double daysSince18991230) { return FromBits(BitsOf(daysSince18991230), kTagDateTime); }
ArgumentTriple TextArgument(const char* text) { return PointerArgument(text, kTagText); }
ArgumentTriple BytesArgument(const void* byteSet) { return PointerArgument(byteSet, kTagBytes); }
ArgumentTriple ArrayArgument(const void* array, std::uint32_t elementTag) {
  return PointerArgument(array, elementTag | kArrayFlag);
}
ArgumentTriple PointerArgument(const void* pointer, std::uint32_t tag) {
  // The pointer goes through uintptr_t, so a 32-bit build's pointer fills only the low word and
  // leaves the high word 0.
  return FromBits(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)), tag);
}

std::uint64_t ArgumentBits(const ArgumentTriple& argument) {
  return static_cast<std::uint64_t>(argument.low) | static_cast<std::uint64_t>(argument.high) << 32;
}

void* ArgumentPointer(const ArgumentTriple& argument) {
  // A 32-bit build keeps its pointers in the low word alone.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ArgumentBits(argument)));
}

bool IsOmitted(const ArgumentTriple& argument) { return argument.tag == kTagOmitted; }

const ArgumentTriple& ArgumentAt(int argumentCount, const ArgumentTriple* arguments, int index) {
  // Missing arguments answer a reference to the constant omitted triple, which lives for the whole
  // program, so callers can keep the reference.
  if (arguments == nullptr || index < 0 || index >= argumentCount) return kOmittedArgument;
  return arguments[index];
}

const char* TextOfArgument(const ArgumentTriple& argument) {
  // The tag is checked before the bits are treated as an address, so a wrongly typed argument
  // reads as the empty text.
  return argument.tag == kTagText ? static_cast<const char*>(ArgumentPointer(argument)) : nullptr;
}

const void* ByteSetOfArgument(const ArgumentTriple& argument) {
  return argument.tag == kTagBytes ? ArgumentPointer(argument) : nullptr;
}

// --- results ----------------------------------------------------------------------

namespace {

void SetResultBits(CommandResult* result, std::uint64_t bits) {
  result->words[0] = static_cast<std::uint32_t>(bits);
  result->words[1] = static_cast<std::uint32_t>(bits >> 32);
}

std::uint64_t ResultBits(const CommandResult& result) {
  return static_cast<std::uint64_t>(result.words[0]) | static_cast<std::uint64_t>(result.words[1]) << 32;
}

}  // namespace

// A negative value keeps its two's-complement pattern, and IntResult casts it back.
void SetIntResult(CommandResult* result, std::int32_t value) { result->words[0] = static_cast<std::uint32_t>(value); }
void SetBoolResult(CommandResult* result, bool value) { result->words[0] = value ? 1 : 0; }
void SetDoubleResult(CommandResult* result, double value) { SetResultBits(result, BitsOf(value)); }
// Both words are written, so on a 32-bit build the high word is set to 0 explicitly.
void SetPointerResult(CommandResult* result, const void* pointer) {
  SetResultBits(result, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

std::int32_t IntResult(const CommandResult& result) { return static_cast<std::int32_t>(result.words[0]); }

double DoubleResult(const CommandResult& result) {
  std::uint64_t bits = ResultBits(result);
  double value;
  // The two words are reassembled and copied bit for bit into the double, the reverse of
  // SetDoubleResult.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void* PointerResult(const CommandResult& result) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ResultBits(result)));
}
