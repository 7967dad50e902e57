#include "app/window_menu.h"

#include <string>
#include <vector>

#include "app/events.h"
#include "app/window_store.h"
#include "base/text_conversion.h"

namespace {

// Menu commands are the unit's list index above this base, clear of the child ids
// (100 and up in steps of 10) that controls send their notifications with.
constexpr UINT kFirstMenuCommand = 0xA000;
constexpr UINT kLastMenuCommand = 0xEFFF;  // the system's own commands start at 0xF000
constexpr char kSeparatorCaption[] = "-";

std::uint32_t DepthOf(const UnitRecord& unit) { return unit.menuItem.words[0]; }

}  // namespace

WindowMenu BuildWindowMenu(const WindowRecord& record) {
  std::vector<std::size_t> items;
  for (std::size_t i = 1; i < record.units.size(); ++i)
    if (record.units[i].IsMenuItem() && i <= kLastMenuCommand - kFirstMenuCommand) items.push_back(i);
  if (items.empty()) return {};

  WindowMenu built;
  built.menu = CreateMenu();
  std::vector<HMENU> open = {built.menu};  // the menu of each depth down to the current one
  std::vector<ACCEL> shortcuts;
  bool shown = false;  // a window of shortcuts alone gets no menu bar, and its layout stays
  for (std::size_t at = 0; at < items.size(); ++at) {
    const UnitRecord& unit = record.units[items[at]];
    const std::uint32_t depth = DepthOf(unit) < open.size() ? DepthOf(unit) : static_cast<std::uint32_t>(open.size() - 1);
    open.resize(depth + 1);
    if (unit.menuItem.flags & kMenuItemHidden) {
      // A hidden item hides everything under it.
      while (at + 1 < items.size() && DepthOf(record.units[items[at + 1]]) > depth) ++at;
      continue;
    }
    UINT flags = MF_STRING;
    if (unit.menuItem.flags & kMenuItemDisabled) flags |= MF_GRAYED;
    if (unit.menuItem.flags & kMenuItemChecked) flags |= MF_CHECKED;
    const std::wstring caption = WideFromGbk(unit.menuItem.caption);
    const bool opensDropDown = at + 1 < items.size() && DepthOf(record.units[items[at + 1]]) > depth;
    if (opensDropDown) {
      shown = true;
      HMENU dropDown = CreatePopupMenu();
      AppendMenuW(open[depth], flags | MF_POPUP, reinterpret_cast<UINT_PTR>(dropDown), caption.c_str());
      open.push_back(dropDown);
      continue;
    }
    if (unit.menuItem.caption == kSeparatorCaption) {
      AppendMenuW(open[depth], MF_SEPARATOR, 0, nullptr);
      shown = true;
      continue;
    }
    const WORD command = static_cast<WORD>(kFirstMenuCommand + items[at]);
    if ((unit.menuItem.flags & kMenuItemShortcutOnly) == 0) {
      AppendMenuW(open[depth], flags, command, caption.c_str());
      shown = true;
    } else if (unit.menuItem.flags & kMenuItemDisabled) {
      continue;
    }
    const std::uint32_t shortcut = unit.menuItem.words[1];
    if ((shortcut & 0xFFFF) != 0) {
      BYTE virtualFlags = FVIRTKEY;
      if (shortcut & kShortcutShift) virtualFlags |= FSHIFT;
      if (shortcut & kShortcutControl) virtualFlags |= FCONTROL;
      if (shortcut & kShortcutAlt) virtualFlags |= FALT;
      shortcuts.push_back({virtualFlags, static_cast<WORD>(shortcut & 0xFFFF), command});
    }
  }
  if (!shown) {
    DestroyMenu(built.menu);
    built.menu = nullptr;
  }
  if (!shortcuts.empty()) built.accelerators = CreateAcceleratorTableW(shortcuts.data(), static_cast<int>(shortcuts.size()));
  return built;
}

bool RaiseMenuCommand(std::uint32_t windowId, WPARAM wParam) {
  // 0 from a menu, 1 from a shortcut.
  if (HIWORD(wParam) > 1 || LOWORD(wParam) < kFirstMenuCommand || LOWORD(wParam) > kLastMenuCommand) return false;
  const WindowRecord* record = FindStoredWindow(windowId);
  const std::size_t index = LOWORD(wParam) - kFirstMenuCommand;
  if (record == nullptr || index >= record->units.size() || !record->units[index].IsMenuItem()) return false;
  RaiseEvent(windowId, record->units[index].unitId, 0);
  return true;
}
