/*
 * Keeps two parallel tables with one entry per window description: the records read from the
 * stream, and the live state of each loaded window, matched by index. ReadWindowDescriptions fills
 * both and must run before any lookup. Each find walks the records for the window id and returns a
 * pointer into the tables, which stays valid until the next read or ClearWindowStore. The live
 * state holds each unit's window handle and cursor in list order, and the cursor lookup walks up
 * from a window to the unit holding it.
 */
#include "app/window_store.h"

#include "app/type_lookup.h"

namespace {

std::vector<WindowRecord> records;          // table order; filled once, never reallocated after
std::vector<LoadedWindow> loadedWindows;    // parallel to records

int StoreIndexOf(std::uint32_t windowId) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].windowId == windowId) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ReadWindowDescriptions(const void* stream, std::size_t length, const void* codeBase, std::uint32_t slotCount) {
  records.clear();
  loadedWindows.clear();
  if (length == 0) return true;
  if (ReadWindowDescription({static_cast<const std::uint8_t*>(stream), length}, records).Failed()) return false;
  // A relocation failure drops the records already read, so the store ends up empty rather than
  // half usable; loadedWindows is still empty at this point.
  if (RelocateHandlers(records, codeBase, slotCount).Failed()) {
    records.clear();
    return false;
  }
  // One LoadedWindow per record, each empty until its window loads, so that index i means the same
  // window in both tables.
  loadedWindows.resize(records.size());
  return true;
}

WindowRecord* FindStoredWindow(std::uint32_t windowId) {
  int index = StoreIndexOf(windowId);
  return index < 0 ? nullptr : &records[static_cast<std::size_t>(index)];
}

LoadedWindow* FindLoadedWindow(std::uint32_t windowId) {
  int index = StoreIndexOf(windowId);
  return index < 0 ? nullptr : &loadedWindows[static_cast<std::size_t>(index)];
}

std::vector<LoadedWindow*> AllLoadedWindows() {
  std::vector<LoadedWindow*> all;
  for (LoadedWindow& window : loadedWindows) all.push_back(&window);
  return all;
}

std::vector<std::uint32_t> LoadedWindowIds() {
  std::vector<std::uint32_t> ids;
  // The parallel index gives the window id from the record at the same position.
  for (std::size_t i = 0; i < loadedWindows.size(); ++i)
    if (loadedWindows[i].Alive()) ids.push_back(records[i].windowId);
  return ids;
}

bool AnyLoadedWindowAlive() {
  for (const LoadedWindow& window : loadedWindows)
    if (window.Alive()) return true;
  return false;
}

void ClearWindowStore() {
  // Clean-up: the windows go with the process; their slots must not be touched again.
  for (LoadedWindow& window : loadedWindows) window.Forget();
  loadedWindows.clear();
  records.clear();
}

std::vector<LiveUnit> LiveUnitsOf(std::uint32_t windowId) {
  std::vector<LiveUnit> units;
  WindowRecord* record = FindStoredWindow(windowId);
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (record == nullptr || loaded == nullptr || !loaded->Alive()) return units;
  for (std::size_t i = 0; i < record->units.size(); ++i) {
    // Every unit gets an entry, menu items included, with a null window where the handle was never
    // made or is no longer a window.
    HWND window = loaded->unitWindows[i];
    units.push_back({static_cast<int>(i), &record->units[i], FindTypeDescriptor(record->units[i].typeId),
                     IsWindow(window) ? window : nullptr});
  }
  return units;
}

HWND LiveWindowOf(std::uint32_t windowId, std::uint32_t unitId) {
  WindowRecord* record = FindStoredWindow(windowId);
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (record == nullptr || loaded == nullptr || loaded->unitWindows.empty()) return nullptr;
  int index = FindUnitIndex(*record, unitId);
  if (index < 0) return nullptr;
  HWND window = loaded->unitWindows[static_cast<std::size_t>(index)];
  return IsWindow(window) ? window : nullptr;
}

void LoadedWindow::ForgetUnit(std::size_t index) {
  ReplaceCursor(index, nullptr, false);
  if (index < unitWindows.size()) unitWindows[index] = nullptr;
}

void LoadedWindow::ReplaceCursor(std::size_t index, HCURSOR cursor, bool owned) {
  // An index outside the table still settles ownership: an owned cursor is destroyed here rather
  // than kept nowhere.
  if (index >= cursors.size()) {
    if (owned) DestroyCursor(cursor);
    return;
  }
  // Only a cursor this unit made is destroyed, and not when the same handle is passed back in,
  // which would leave the slot holding a destroyed cursor.
  if (cursors[index] != nullptr && ownsCursor[index] && cursors[index] != cursor) {
    // The one on the screen is swapped first: the system will not destroy a cursor in use.
    if (GetCursor() == cursors[index]) SetCursor(cursor != nullptr ? cursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    DestroyCursor(cursors[index]);
  }
  cursors[index] = cursor;
  ownsCursor[index] = owned;
}

HCURSOR UnitCursorAt(std::uint32_t windowId, HWND window) {
  WindowRecord* record = FindStoredWindow(windowId);
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (record == nullptr || loaded == nullptr || loaded->cursors.size() != loaded->unitWindows.size()) return nullptr;
  // A control made of several windows (a list inside its frame) answers for all of them.
  for (HWND at = window; at != nullptr; at = GetParent(at)) {
    for (std::size_t i = 0; i < loaded->unitWindows.size(); ++i)
      if (loaded->unitWindows[i] == at) return loaded->cursors[i];
    // The walk stops at the window's own unit, so a parent outside this window is never matched.
    if (at == loaded->unitWindows[0]) break;
  }
  return nullptr;
}

void LoadedWindow::Forget() {
  unitWindows.clear();
  cursors.clear();
  ownsCursor.clear();
  disabledByModal.clear();
}
