/*
 * Implements the text and byte-set commands. Each function measures its input with TextByteCount
 * or ByteSetLength, clamps positions and counts, and copies the chosen bytes into a fresh block
 * through NewText, NewByteSet or the allocator. The command faces at the end fetch triples by
 * index, pass them to those functions and store the integer or block pointer in the result record,
 * handing the block to the caller. A missing or wrongly typed argument reaches the functions as a
 * null text or byte set, which they treat as empty.
 */
#include "commands/text_commands.h"

#include <cstring>

#include "base/memory.h"
#include "commands/conversions.h"

namespace {

// Clamps value into 0..limit; works in 64 bits so that start - 1 cannot overflow.
std::size_t Clamp(std::int64_t value, std::size_t limit) {
  if (value <= 0) return 0;
  return static_cast<std::uint64_t>(value) < limit ? static_cast<std::size_t>(value) : limit;
}

}  // namespace

std::int32_t TextLength(const char* text) { return static_cast<std::int32_t>(TextByteCount(text)); }

char* TextLeft(const char* text, std::int32_t count) {
  // A count past the end copies the whole text, while a count of 0 or less clamps to 0, and
  // NewText then answers null, the empty text.
  return NewText(text, Clamp(count, TextByteCount(text)));
}

char* TextRight(const char* text, std::int32_t count) {
  std::size_t length = TextByteCount(text);
  std::size_t taken = Clamp(count, length);
  // The kept bytes are the last ones. For "hello" and a count of 2, taken is 2 and the copy starts
  // at offset 3, giving "lo".
  return NewText(text + (length - taken), taken);
}

char* TextMid(const char* text, std::int32_t start, std::int32_t count) {
  std::size_t length = TextByteCount(text);
  std::int64_t from = static_cast<std::int64_t>(start) - 1;
  // A start below 1 or beyond the last byte, or a count of 0 or less, yields the empty text rather
  // than an error.
  if (from < 0 || static_cast<std::uint64_t>(from) >= length || count <= 0) return nullptr;
  std::size_t offset = static_cast<std::size_t>(from);
  // The count is clamped to the bytes left after offset. For "abcdef" with start 3 and count 10,
  // offset is 2 and the count becomes 4, giving "cdef".
  return NewText(text + offset, Clamp(count, length - offset));
}

std::int32_t CharCode(const char* text, std::int32_t position) {
  std::size_t length = TextByteCount(text);
  // Positions of 0 and below wrap to huge unsigned indexes and fall beyond the end.
  std::uint32_t index = static_cast<std::uint32_t>(position) - 1u;
  if (length == 0 || index >= length) return 0;  // index == length is the terminator
  // The byte is read through signed char, so a byte of 0x80 or more comes back negative: 0xB0
  // answers -80.
  return static_cast<signed char>(text[index]);
}

char* TextLower(const char* text) {
  std::size_t length = TextByteCount(text);
  char* lowered = NewText(text, length);
  for (std::size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(lowered[i]);
    if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte + 0x20);
    } else if (IsLeadByte(byte)) {
      ++i;  // the trail byte of a double-byte character is never a letter
    }
  }
  return lowered;
}

char* TextStripSpaces(const char* text) {
  std::size_t length = TextByteCount(text);
  if (length == 0) return nullptr;
  auto* stripped = static_cast<char*>(AllocMemory(length + 1));
  std::size_t kept = 0;
  const auto* byte = reinterpret_cast<const unsigned char*>(text);
  while (*byte != 0) {
    if (!IsLeadByte(*byte)) {
      if (*byte != ' ') stripped[kept++] = static_cast<char>(*byte);
      ++byte;
      continue;
    }
    if (byte[1] == 0) break;  // a lone lead byte before the terminator is dropped
    // A double-byte character is dropped only when both of its bytes are 0xA1. Any other pair is
    // copied whole, so its trail byte is never mistaken for an ASCII space.
    if (!(byte[0] == 0xA1 && byte[1] == 0xA1)) {
      stripped[kept++] = static_cast<char>(byte[0]);
      stripped[kept++] = static_cast<char>(byte[1]);
    }
    byte += 2;
  }
  // A text made only of spaces gives null, the empty text, and the unused block is released.
  if (kept == 0) {
    FreeMemory(stripped);
    return nullptr;
  }
  stripped[kept] = '\0';
  return stripped;
}

std::int32_t BytesLength(const void* byteSet) { return static_cast<std::int32_t>(ByteSetLength(byteSet)); }

void* BytesLeft(const void* byteSet, std::int32_t count) {
  return NewByteSet(ByteSetBytes(byteSet), Clamp(count, ByteSetLength(byteSet)));
}

void* BytesReplace(const void* byteSet, std::int32_t start, std::int32_t count, const void* replacement) {
  std::size_t length = ByteSetLength(byteSet);
  // Start counts from 1. A start of 0 or below clamps to the front, and a start past the end
  // clamps to length, so the replacement is appended.
  std::size_t begin = Clamp(static_cast<std::int64_t>(start) - 1, length);
  std::size_t removed = Clamp(count, length - begin);
  std::size_t inserted = ByteSetLength(replacement);
  // With length 10, start 4, count 3 and a 2-byte replacement, begin is 3, removed is 3 and the
  // result is 9 bytes. When everything is removed and nothing is inserted, the size is 0,
  // NewUninitialisedByteSet gives null and the caller gets the empty byte set.
  void* result = NewUninitialisedByteSet(length - removed + inserted);
  if (result == nullptr) return nullptr;
  unsigned char* out = ByteSetBytes(result);
  const unsigned char* in = ByteSetBytes(byteSet);
  if (begin > 0) std::memcpy(out, in, begin);
  if (inserted > 0) std::memcpy(out + begin, ByteSetBytes(replacement), inserted);
  if (length > begin + removed) std::memcpy(out + begin + inserted, in + begin + removed, length - begin - removed);
  return result;
}

char* TextJoin(int count, const char* const* texts) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += TextByteCount(texts[i]);
  // Two passes are made. The first sums the lengths, with null parts counting 0, so a single block
  // of total + 1 bytes takes every part and the terminator.
  auto* joined = static_cast<char*>(AllocMemory(total + 1));
  char* out = joined;
  for (int i = 0; i < count; ++i) {
    std::size_t length = TextByteCount(texts[i]);
    if (length > 0) std::memcpy(out, texts[i], length);
    out += length;
  }
  *out = '\0';
  return joined;
}

char* TextJoin(std::initializer_list<const char*> texts) {
  return TextJoin(static_cast<int>(texts.size()), texts.begin());
}

int TextCompare(const char* first, const char* second) {
  const auto* a = reinterpret_cast<const unsigned char*>(first != nullptr ? first : "");
  const auto* b = reinterpret_cast<const unsigned char*>(second != nullptr ? second : "");
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

// --- command faces ----------------------------------------------------------------

namespace {

const char* TextAt(int argumentCount, const ArgumentTriple* arguments, int index) {
  // An index past the supplied arguments gives the omitted triple, whose tag is not the text tag,
  // so the text is null.
  return TextOfArgument(ArgumentAt(argumentCount, arguments, index));
}

const void* BytesAt(int argumentCount, const ArgumentTriple* arguments, int index) {
  return ByteSetOfArgument(ArgumentAt(argumentCount, arguments, index));
}

std::int32_t IntegerAt(int argumentCount, const ArgumentTriple* arguments, int index) {
  return ToInteger(ArgumentAt(argumentCount, arguments, index));
}

}  // namespace

void TextLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetIntResult(result, TextLength(TextAt(argumentCount, arguments, 0)));
}

void TextLeftCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, TextLeft(TextAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1)));
}

void TextRightCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, TextRight(TextAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1)));
}

void TextMidCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, TextMid(TextAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1),
                                   IntegerAt(argumentCount, arguments, 2)));
}

void CharCodeCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& position = ArgumentAt(argumentCount, arguments, 1);
  SetIntResult(result, CharCode(TextAt(argumentCount, arguments, 0), IsOmitted(position) ? 1 : ToInteger(position)));
}

void TextLowerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, TextLower(TextAt(argumentCount, arguments, 0)));
}

void TextStripSpacesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, TextStripSpaces(TextAt(argumentCount, arguments, 0)));
}

void BytesLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetIntResult(result, BytesLength(BytesAt(argumentCount, arguments, 0)));
}

void BytesLeftCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, BytesLeft(BytesAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1)));
}

void BytesReplaceCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  SetPointerResult(result, BytesReplace(BytesAt(argumentCount, arguments, 0), IntegerAt(argumentCount, arguments, 1),
                                        IntegerAt(argumentCount, arguments, 2), BytesAt(argumentCount, arguments, 3)));
}
