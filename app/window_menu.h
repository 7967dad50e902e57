#pragma once
// A window's menu and accelerator table, built from its run of menu item units, and the
// menu commands that come back from them.
//
// The two kept words of a menu item record: the first is the item's depth (0 on the
// menu bar, 1 in the drop-down of the nearest earlier item of depth 0, and so on); the
// second its shortcut key: a virtual-key code in the low 16 bits, with bit 16 Shift,
// bit 17 Ctrl and bit 18 Alt; 0 is none. An item followed by a deeper one opens a
// drop-down and has no event of its own; the caption "-" is a separator line.
#include <windows.h>

#include <cstdint>

#include "description/description.h"

constexpr std::uint32_t kShortcutShift = 1u << 16;
constexpr std::uint32_t kShortcutControl = 1u << 17;
constexpr std::uint32_t kShortcutAlt = 1u << 18;

struct WindowMenu {
  HMENU menu = nullptr;          // null when the window has no menu items
  HACCEL accelerators = nullptr;  // null when no item has a shortcut
};

// Owned by the caller: the menu goes with the window it is given to, the table must be
// destroyed (DestroyAcceleratorTable).
WindowMenu BuildWindowMenu(const WindowRecord& record);

// A menu or shortcut command (WM_COMMAND without a control): raises the item's event
// 0. False when the command is not one of the window's menu items.
bool RaiseMenuCommand(std::uint32_t windowId, WPARAM wParam);
