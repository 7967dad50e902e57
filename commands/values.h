#pragma once
// Typed values: what crosses between the program's code, the commands and the frame.
#include <cstdint>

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

// The three-word result of a command, zeroed before the call.
struct CommandResult {
  std::uint32_t words[3];
};

using CommandFunction = void (*)(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
