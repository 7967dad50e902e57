#pragma once
// The cursor a unit's cursor data (`MousePointer`) stands for: a system cursor by number,
// or a cursor file carried in the data.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/byte_reader.h"

struct UnitCursor {
  HCURSOR cursor = nullptr;  // null: the unit keeps its class cursor
  bool owned = false;        // made from a file, destroyed with the unit; system cursors are shared
};

UnitCursor MakeUnitCursor(const std::vector<std::uint8_t>& data);

// The cursor of a cursor file (reserved 0, type 2): the entry of the system's cursor
// size, else the first. Null for anything that is not a whole, sane cursor file.
HCURSOR CursorFromCursorFile(ByteSpan file);
