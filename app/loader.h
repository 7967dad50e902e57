#pragma once
// The loader: turns one window's description into a live window with all its units,
// in a fixed order, and takes it apart again when the window is destroyed.
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

// What the store knows of a window while it is loaded.
struct LoadedWindow {
  std::vector<HWND> unitWindows;  // list order; null for menu items and gone units
  std::vector<HCURSOR> cursors;   // list order
  std::vector<bool> ownsCursor;   // system cursors are shared and never destroyed
  bool closing = false;           // `Destroy` asked for it; it goes when the loop gets there
  bool showPending = false;       // loaded, not yet through its first show
  bool modal = false;
  std::vector<std::pair<HWND, bool>> disabledByModal;  // windows a modal load disabled, and their state

  bool Alive() const { return !unitWindows.empty() && IsWindow(unitWindows[0]); }
  void ForgetUnit(std::size_t index);
  void Forget();
};

LoadedWindow* FindLoadedWindow(std::uint32_t windowId);
std::vector<LoadedWindow*> AllLoadedWindows();

// False when the window cannot be loaded; a failed load shows nothing of it.
bool LoadWindow(std::uint32_t windowId, HWND owner, bool modal);
// The window is gone: clear its slots, destroy its cursors, give back what a modal load took.
void UnloadWindow(std::uint32_t windowId, LoadedWindow& window);
// Shows a newly loaded window in its start state and tells the focused unit.
void RunFirstShow(std::uint32_t windowId);
