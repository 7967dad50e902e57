#pragma once
// What tools/describe.py generates for a program: its window description stream and
// the table of its event handler routines. The stream binds events by offsets into
// that table, slot i at offset i * 8 on 32- and 64-bit builds alike, so the stream is
// the same for both; the program header points its code base at kHandlerTable.
#include <cstdint>

struct alignas(8) HandlerSlot {
  void (*routine)();
};
static_assert(sizeof(HandlerSlot) == 8, "handler offsets count 8 bytes a slot");

constexpr std::uint32_t kHandlerSlotSize = sizeof(HandlerSlot);

extern const unsigned char kWindowDescription[];
extern const std::uint32_t kWindowDescriptionLength;
// The routines in the order of the handler list file. An empty list still has one
// slot, holding null, so the array is never empty; kHandlerCount is then 0.
extern const HandlerSlot kHandlerTable[];
extern const std::uint32_t kHandlerCount;
