#pragma once
// The window store: every window description of the program, read once at start,
// and which of them are loaded as live windows.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/type_interface.h"
#include "description/description.h"

// What the store knows of a window while it is loaded.
struct LoadedWindow {
  std::vector<HWND> unitWindows;  // list order; null for menu items and gone units
  std::vector<HCURSOR> cursors;   // list order
  std::vector<bool> ownsCursor;   // system cursors are shared and never destroyed
  bool closing = false;           // `Destroy` asked for it; it goes when the loop gets there
  bool showPending = false;       // loaded, not yet through its first show
  bool modal = false;
  bool building = false;          // between the block and the unblock of its load
  HACCEL accelerators = nullptr;  // the shortcuts of the window's menu; destroyed when it is unloaded
  std::vector<std::pair<HWND, bool>> disabledByModal;  // windows a modal load disabled, and their state

  bool Alive() const { return !unitWindows.empty() && IsWindow(unitWindows[0]); }
  void ForgetUnit(std::size_t index);
  // Destroys the unit's own cursor, if it made one, and keeps this one instead.
  void ReplaceCursor(std::size_t index, HCURSOR cursor, bool owned);
  void Forget();
};

LoadedWindow* FindLoadedWindow(std::uint32_t windowId);
std::vector<LoadedWindow*> AllLoadedWindows();

LoadedWindow* FindLoadedWindow(std::uint32_t windowId);
std::vector<LoadedWindow*> AllLoadedWindows();

// Reads the whole stream; false when it is unreadable, a handler offset outside the
// `slotCount` slots at `codeBase` included. A length of 0 leaves the store empty.
bool ReadWindowDescriptions(const void* stream, std::size_t length, const void* codeBase, std::uint32_t slotCount);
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
// The cursor of the unit whose live window is `window` or holds it, nearest first; null
// when that unit has none.
HCURSOR UnitCursorAt(std::uint32_t windowId, HWND window);

