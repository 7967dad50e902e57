#pragma once
// The loader: turns one window's description into a live window with all its units,
// in a fixed order, and takes it apart again when the window is destroyed.
#include <windows.h>

#include <cstdint>

#include "app/window_store.h"
#include "base/byte_reader.h"

// False when the window cannot be loaded; a failed load shows nothing of it.
bool LoadWindow(std::uint32_t windowId, HWND owner, bool modal);
// The window is gone: clear its slots, destroy its cursors, give back what a modal load took.
void UnloadWindow(std::uint32_t windowId, LoadedWindow& window);
// Shows a newly loaded window in its start state and tells the focused unit.
void RunFirstShow(std::uint32_t windowId);
// The values of the window's StartPosition property.
enum StartPosition : int { kStoredPosition = 0, kCentred = 1, kMinimised = 2, kMaximised = 3 };
// Reads the StartPosition out of a window's stored block; the window type supplies it.
using StoredStartPositionRoutine = int (*)(ByteSpan windowBlock);
// Windows open in the StartPosition their block holds (configuration word 0), read by
// `storedStartPosition`, or normally when it is null.
void UseStoredStartPositions(StoredStartPositionRoutine storedStartPosition);

// Request 2000: a unit's live window has gone. For the window's own unit (id 0 or its
// own id) the whole window is unloaded, and the loop ends when it was the last one.
// With `window` given, only the going of the window in the slot counts; the request
// itself passes none.
void NotifyUnitDestroyed(std::uint32_t windowId, std::uint32_t unitId, HWND window = nullptr);
