#include "app/loader.h"

#include "app/events.h"
#include "app/message_loop.h"
#include "app/private_messages.h"
#include "app/type_lookup.h"
#include "app/unit_cursor.h"
#include "app/window_menu.h"
#include "description/property_blocks.h"

namespace {

constexpr int kFirstChildId = 100;
constexpr int kChildIdStep = 10;
constexpr int kFocusEvent = -7;

StoredStartPositionRoutine storedStartPositionOf = nullptr;

TypeRoutine RoutineOf(const TypeDescriptor* type, int operation) {
  return type != nullptr && type->interfaceRoutine != nullptr ? type->interfaceRoutine(operation) : nullptr;
}

// Blocks events the way request 2009 does; the guard unblocks on every way out.
struct EventBlock {
  EventBlock() { BlockEventsAfterWaitingMessages(); }
  ~EventBlock() { UnblockEventsAfterWaitingMessages(); }
  EventBlock(const EventBlock&) = delete;
  EventBlock& operator=(const EventBlock&) = delete;
};

// Brings an already loaded window forward; a window being closed is finished off first.
bool BringForwardOrFinishClosing(LoadedWindow& loaded) {
  HWND window = loaded.unitWindows[0];
  if (!loaded.closing) {
    if (IsIconic(window))
      ShowWindow(window, SW_RESTORE);
    else
      SetActiveWindow(window);
    return true;
  }
  DestroyWindow(window);
  return false;
}

// A control belongs to the unit its record names, or to the window; only a
// container's first page shows.
void ApplyParents(const WindowRecord& record, LoadedWindow& loaded, std::vector<bool>& recordedVisible) {
  HWND top = loaded.unitWindows[0];
  for (std::size_t i = 1; i < record.units.size(); ++i) {
    if (loaded.unitWindows[i] == nullptr) continue;
    HWND parent = top;
    const std::uint32_t parentId = record.units[i].parentUnitId;
    int parentIndex = parentId != 0 ? FindUnitIndex(record, parentId) : -1;
    if (parentIndex > 0 && loaded.unitWindows[parentIndex] != nullptr) parent = loaded.unitWindows[parentIndex];
    if (GetParent(loaded.unitWindows[i]) != parent) SetParent(loaded.unitWindows[i], parent);
    bool laterPage = false;
    for (std::uint32_t id : record.units[i].pageList) {
      if (id == 0) {
        laterPage = true;
        continue;
      }
      int pageUnit = laterPage ? FindUnitIndex(record, id) : -1;
      if (pageUnit > 0) recordedVisible[pageUnit] = false;
    }
  }
}

// Each control goes directly behind the nearest earlier sibling, or on top of its siblings.
void ApplyZOrder(const WindowRecord& record, const LoadedWindow& loaded) {
  for (std::size_t i = 1; i < record.units.size(); ++i) {
    if (loaded.unitWindows[i] == nullptr) continue;
    HWND after = HWND_TOP;
    for (std::size_t earlier = i - 1; earlier >= 1; --earlier) {
      const UnitRecord& candidate = record.units[earlier];
      if (!candidate.IsMenuItem() && candidate.parentUnitId == record.units[i].parentUnitId &&
          loaded.unitWindows[earlier] != nullptr) {
        after = loaded.unitWindows[earlier];
        break;
      }
    }
    SetWindowPos(loaded.unitWindows[i], after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Creates the window's own unit, then the controls from the last of the list to the
// first. False when a unit cannot be made; what was made is destroyed unseen.
bool CreateUnitWindows(const WindowRecord& record, LoadedWindow& loaded, HWND owner, bool modal, HMENU menu,
                       std::vector<std::size_t>& creationOrder, std::vector<bool>& recordedVisible) {
  const std::size_t unitCount = record.units.size();
  creationOrder = {0};
  for (std::size_t i = unitCount; i-- > 1;)
    if (!record.units[i].IsMenuItem()) creationOrder.push_back(i);
  int childId = kFirstChildId;
  for (std::size_t index : creationOrder) {
    const UnitRecord& unit = record.units[index];
    const TypeDescriptor* type = FindTypeDescriptor(unit.typeId);
    auto create = reinterpret_cast<CreateRoutine>(RoutineOf(type, kOperationCreate));
    HWND window = nullptr;
    if (create != nullptr) {
      DWORD style = 0;
      if ((type->stateFlags & kTypeNeverShown) == 0) {
        recordedVisible[index] = (unit.flags & kUnitVisible) != 0;
        if (unit.flags & kUnitDisabled) style |= WS_DISABLED;
      }
      if (unit.flags & kUnitTabStop) style |= WS_TABSTOP;
      CreateRequest request = {PropertyBlockOf(unit), style,       owner,           0,           menu,    unit.left,
                               unit.top,              unit.width,  unit.height,     record.windowId, unit.unitId, modal};
      if (index != 0) {
        request.parent = loaded.unitWindows[0];
        request.menu = nullptr;
        request.childId = childId;
        request.modal = false;
        childId += kChildIdStep;
      }
      window = create(request);
    }
    if (window == nullptr || !IsWindow(window)) {
      HWND top = loaded.unitWindows[0];
      loaded = LoadedWindow{};
      if (top != nullptr) DestroyWindow(top);
      return false;
    }
    loaded.unitWindows[index] = window;
  }
  return true;
}

// Steps 4 to 11 of a load; the caller blocks events around it.
bool BuildWindow(const WindowRecord& record, LoadedWindow& loaded, HWND owner, bool modal) {
  const std::size_t unitCount = record.units.size();
  if (unitCount == 0) return false;
  loaded.unitWindows.assign(unitCount, nullptr);
  loaded.cursors.assign(unitCount, nullptr);
  loaded.ownsCursor.assign(unitCount, false);
  std::vector<bool> recordedVisible(unitCount, false);
  std::vector<std::size_t> creationOrder;
  const WindowMenu menu = BuildWindowMenu(record);
  const bool created = CreateUnitWindows(record, loaded, owner, modal, menu.menu, creationOrder, recordedVisible);
  // The window owns its menu once it has it, and destroys it with itself (also when a
  // failed load destroys the window).
  const bool menuTaken = created && GetMenu(loaded.unitWindows[0]) == menu.menu;
  if (menu.menu != nullptr && !menuTaken && IsMenu(menu.menu)) DestroyMenu(menu.menu);
  if (!created) {
    if (menu.accelerators != nullptr) DestroyAcceleratorTable(menu.accelerators);
    return false;
  }
  ApplyParents(record, loaded, recordedVisible);
  ApplyZOrder(record, loaded);
  for (std::size_t i = 0; i < unitCount; ++i) {
    if (record.units[i].IsMenuItem()) continue;
    const UnitCursor cursor = MakeUnitCursor(record.units[i].cursorData);
    loaded.ReplaceCursor(i, cursor.cursor, cursor.owned);
  }
  for (std::size_t i = unitCount; i-- > 0;)
    if (loaded.unitWindows[i] != nullptr) SendMessageW(loaded.unitWindows[i], kUnitsCreatedMessage, 0, 0);
  SendMessageW(loaded.unitWindows[0], kWindowLoadedMessage, 0, 0);
  for (std::size_t index : creationOrder)
    if (index != 0) ShowWindow(loaded.unitWindows[index], recordedVisible[index] ? SW_SHOWNA : SW_HIDE);
  if (loaded.accelerators != nullptr) DestroyAcceleratorTable(loaded.accelerators);
  loaded.accelerators = menu.accelerators;
  return true;
}

// Step 1, and again after the block request's pump, which may run handlers that load
// or close this very window: true when the load is answered without building.
bool AnsweredByLiveWindow(LoadedWindow& loaded) {
  return loaded.building || (loaded.Alive() && BringForwardOrFinishClosing(loaded));
}

}  // namespace

bool LoadWindow(std::uint32_t windowId, HWND owner, bool modal) {
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  const WindowRecord* record = FindStoredWindow(windowId);
  if (loaded == nullptr || record == nullptr) return false;
  if (AnsweredByLiveWindow(*loaded)) return true;
  if (modal) owner = nullptr;
  if (owner != nullptr && !IsWindow(owner)) return false;

  HWND window = nullptr;
  {
    EventBlock block;
    // The block request dispatched what was waiting: a queued click may have loaded
    // this window meanwhile, or closed the owner.
    if (AnsweredByLiveWindow(*loaded)) return true;
    if (owner != nullptr && !IsWindow(owner)) return false;
    *loaded = LoadedWindow{};
    loaded->building = true;
    const bool built = BuildWindow(*record, *loaded, owner, modal);
    loaded->building = false;
    if (!built) return false;
    window = loaded->unitWindows[0];
  }
  // Unblocking dispatched what was waiting again: a close request may have taken it.
  if (!IsWindow(window)) return true;
  loaded->modal = modal;

  // The program's code runs from here on: a handler may destroy the window.
  const std::uint32_t ownUnitId = record->units[0].unitId;
  for (int event : {0, 3, 4}) {
    RaiseEvent(windowId, ownUnitId, event);
    if (!IsWindow(window)) return true;
  }
  if (record->units[0].flags & kUnitVisible) RunFirstShow(windowId);
  if (!IsWindow(window)) return true;

  if (modal) {
    for (const LoadedWindow* other : AllLoadedWindows()) {
      if (other == loaded || !other->Alive()) continue;
      HWND otherWindow = other->unitWindows[0];
      if (GetParent(otherWindow) != nullptr) continue;
      loaded->disabledByModal.emplace_back(otherWindow, IsWindowEnabled(otherWindow) != FALSE);
      EnableWindow(otherWindow, FALSE);
    }
  }

  HWND focus = GetFocus();
  for (std::size_t i = loaded->unitWindows.size(); i-- > 0;)
    if (loaded->unitWindows[i] != nullptr) SendMessageW(loaded->unitWindows[i], kFocusRestoreMessage, 0, 0);
  if (GetFocus() != focus && IsWindow(focus)) SetFocus(focus);

  loaded->showPending = true;
  return true;
}

void UnloadWindow(std::uint32_t windowId, LoadedWindow& window) {
  HWND activate = nullptr;
  for (const auto& [other, wasEnabled] : window.disabledByModal) {
    if (!IsWindow(other)) continue;
    EnableWindow(other, wasEnabled ? TRUE : FALSE);
    if (wasEnabled && activate == nullptr && IsWindowVisible(other)) activate = other;
  }
  // The system looked for a window to activate while these were still disabled.
  if (activate != nullptr && GetActiveWindow() == nullptr) SetForegroundWindow(activate);
  for (std::size_t i = 0; i < window.unitWindows.size(); ++i) window.ForgetUnit(i);
  if (window.accelerators != nullptr) DestroyAcceleratorTable(window.accelerators);
  window = LoadedWindow{};
  OnModalWindowGone(windowId);
}

void UseStoredStartPositions(StoredStartPositionRoutine storedStartPosition) {
  storedStartPositionOf = storedStartPosition;
}

void RunFirstShow(std::uint32_t windowId) {
  const WindowRecord* record = FindStoredWindow(windowId);
  HWND window = LiveWindowOf(windowId, 0);
  if (record == nullptr || window == nullptr) return;
  const int startPosition =
      storedStartPositionOf != nullptr ? storedStartPositionOf(PropertyBlockOf(record->units[0])) : kStoredPosition;
  if (startPosition == kMaximised) {
    if (GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) {
      ShowWindow(window, SW_SHOWMAXIMIZED);
    } else {
      SetWindowPos(window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER);
      ShowWindow(window, SW_SHOWNORMAL);
    }
  } else {
    ShowWindow(window, startPosition == kMinimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
  }
  if (!IsWindow(window)) return;
  HWND focus = GetFocus();
  if (focus == nullptr) return;
  if (focus == window) {
    RaiseEvent(windowId, record->units[0].unitId, kFocusEvent);
    return;
  }
  for (const LiveUnit& unit : LiveUnitsOf(windowId))
    if (unit.window == focus) RaiseEvent(windowId, unit.record->unitId, kFocusEvent);
}

void NotifyUnitDestroyed(std::uint32_t windowId, std::uint32_t unitId, HWND window) {
  WindowRecord* record = FindStoredWindow(windowId);
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (record == nullptr || loaded == nullptr || loaded->unitWindows.empty()) return;
  int index = FindUnitIndex(*record, unitId);
  // A window that is not the one in the slot (a replaced control, a stray copy) leaves
  // the live one alone.
  if (index >= 0 && window != nullptr && loaded->unitWindows[static_cast<std::size_t>(index)] != window) return;
  if (index > 0) {
    loaded->ForgetUnit(static_cast<std::size_t>(index));
    return;
  }
  if (index == 0) {
    UnloadWindow(windowId, *loaded);
    OnTopLevelWindowDestroyed();
  }
}
