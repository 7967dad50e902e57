#pragma once
// The window store: every window description of the program, read once at start,
// and which of them are loaded as live windows.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "description/description.h"
#include "app/type_interface.h"

// Reads the whole stream; false when it is unreadable. A length of 0 leaves the store empty.
bool ReadWindowDescriptions(const void* stream, std::size_t length, const void* codeBase);
bool AnyLoadedWindowAlive();
void ClearWindowStore();

WindowRecord* FindStoredWindow(std::uint32_t windowId);
// The ids of the windows that are loaded and alive.
std::vector<std::uint32_t> LoadedWindowIds();

// A unit of a loaded window as the window type and the controls see it.
struct LiveUnit {
  int listIndex;  // position in the window's unit list (0 = the window's own unit)
  const UnitRecord* record;
  const TypeDescriptor* type;
  HWND window;  // null when not created or no longer a window
};
// The units of a loaded window in list order; empty when the window is not loaded.
std::vector<LiveUnit> LiveUnitsOf(std::uint32_t windowId);
// The live window of a unit (0 = the window's own unit), or null.
HWND LiveWindowOf(std::uint32_t windowId, std::uint32_t unitId);

// Request 2000: a unit's live window has gone. For the window's own unit (id 0 or its
// own id) the whole window is unloaded, and the loop ends when it was the last one.
void NotifyUnitDestroyed(std::uint32_t windowId, std::uint32_t unitId);
