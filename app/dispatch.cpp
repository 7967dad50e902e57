/*
 * Serves property reads and writes and the window type's Load and Destroy commands by window id
 * and unit id. Each property request finds the stored window record and the unit's index, checks
 * the property index, then looks up the unit's live window handle. Indices below
 * kCommonPropertyCount are handled here against the unit record and, when the unit is loaded, the
 * live window, converting between description units and pixels through the window's display scale.
 * Later indices go to the get and set routines of the unit's type descriptor. A set routine that
 * answers 1 causes the control to be rebuilt, with event delivery blocked around the swap.
 */
#include "app/dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/display_scale.h"
#include "app/events.h"
#include "app/loader.h"
#include "app/message_loop.h"
#include "app/private_messages.h"
#include "app/type_lookup.h"
#include "app/unit_cursor.h"
#include "app/window_store.h"
#include "base/memory.h"
#include "base/runtime_error.h"
#include "description/property_blocks.h"

namespace {

// "未载入欲访问窗口组件所在的窗口", "指定窗口尚未载入", "指定窗口或窗口组件不存在或尚未载入"
constexpr char kPropertyWindowMissing[] =
    "\xCE\xB4\xD4\xD8\xC8\xEB\xD3\xFB\xB7\xC3\xCE\xCA\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE\xCB\xF9\xD4\xDA\xB5\xC4\xB4\xB0\xBF\xDA";
constexpr char kWindowNotLoaded[] = "\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xC9\xD0\xCE\xB4\xD4\xD8\xC8\xEB";
constexpr char kUnitMissingOrNotLoaded[] =
    "\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xBB\xF2\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA\xBB\xF2\xC9\xD0\xCE\xB4"
    "\xD4\xD8\xC8\xEB";

// "窗口组件属性索引超出范围": no message is given for this case, so the frame has its own.
constexpr char kPropertyIndexOutOfRange[] =
    "\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE\xCA\xF4\xD0\xD4\xCB\xF7\xD2\xFD\xB3\xAC\xB3\xF6\xB7\xB6\xCE\xA7";

constexpr std::int32_t kPositionLimit = kUnitPositionLimit;

// Indices below kCommonPropertyCount name these shared properties in this order; any such index
// the switches do not list falls to their default branch, the mouse pointer.
enum CommonProperty : int { kLeft = 0, kTop, kWidth, kHeight, kTag, kVisible, kDisable, kMousePointer };

// Unit() indexes the window's units vector afresh on each call, so the reference it returns is
// good only until that vector changes.
struct FoundUnit {
  WindowRecord* window;
  int index;
  UnitRecord& Unit() const { return window->units[static_cast<std::size_t>(index)]; }
};

// Both failed lookups go to ReportRuntimeErrorMessage, which ends the program, so callers only
// ever get a found window and a non-negative index.
FoundUnit FindPropertyUnit(std::uint32_t windowId, std::uint32_t unitId) {
  WindowRecord* window = FindStoredWindow(windowId);
  if (window == nullptr) ReportRuntimeErrorMessage(kPropertyWindowMissing);
  int index = FindUnitIndex(*window, unitId);
  // A unit the description does not hold is rejected like one that is not loaded.
  if (index < 0) ReportRuntimeErrorMessage(kUnitMissingOrNotLoaded);
  return {window, index};
}

// A negative index would read as `MousePointer` and write through the value words as
// a pointer; one past the type's list would reach past its table. Both end the program.
void RequirePropertyIndex(const FoundUnit& found, int index) {
  const TypeDescriptor* type = FindTypeDescriptor(found.Unit().typeId);
  // propertyCount includes the common properties, so the bound is never below
  // kCommonPropertyCount, even for a type with no descriptor or a short list.
  const std::uint32_t count = std::max<std::uint32_t>(type != nullptr ? type->propertyCount : 0, kCommonPropertyCount);
  if (index < 0 || static_cast<std::uint32_t>(index) >= count) ReportRuntimeErrorMessage(kPropertyIndexOutOfRange);
}

const PropertyDescription* DescriptionOf(const TypeDescriptor* type, int typeIndex) {
  // typeIndex counts from the first type-specific property. For example, if propertyCount is
  // kCommonPropertyCount + 3, typeIndex 0, 1 and 2 pass and typeIndex 3 gives null.
  if (type == nullptr || typeIndex < 0 || static_cast<std::uint32_t>(typeIndex + kCommonPropertyCount) >= type->propertyCount)
    return nullptr;
  return &type->properties[typeIndex];
}

// Kinds whose values travel as byte sets: on a get the routine's answeredBlock goes back as a
// pointer, and on a set the block's length and bytes are unpacked.
bool IsByteSetKind(PropertyKind kind) {
  switch (kind) {
    case kKindPicture:
    case kKindIcon:
    case kKindCursor:
    case kKindSound:
    case kKindFont:
    case kKindList:
      return true;
    default:
      return false;
  }
}

bool IsTextKind(PropertyKind kind) {
  return kind == kKindText || kind == kKindTextAlternate || kind == kKindTextFile || kind == kKindTextOther;
}

std::uint64_t PointerBits(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }
// Joins two 32-bit argument words into an address with the high word on top: high 0x1 and low 0x20
// give 0x100000020.
const void* PointerFromWords(std::uint32_t low, std::uint32_t high) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>((static_cast<std::uint64_t>(high) << 32) | low));
}

RECT RectInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // GetWindowRect gives screen coordinates. For a child window they are mapped into its parent's
  // client area; a top-level window keeps screen coordinates.
  if (HWND parent = GetParent(window); parent != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A live unit's place and size come back in units, whatever the window's scale.
std::uint64_t ReadCommonProperty(const FoundUnit& found, HWND live, int index) {
  const UnitRecord& unit = found.Unit();
  RECT rect = {};
  DisplayScale scale;
  // Without a live window the rectangle and scale stay unused, and the record's stored values
  // answer instead.
  if (live != nullptr) {
    rect = RectInParent(live);
    scale = ScaleOf(live);
  }
  auto asBits = [](std::int64_t value) { return static_cast<std::uint64_t>(value); };
  switch (index) {
    case kLeft: return asBits(live != nullptr ? scale.ToUnits(rect.left) : unit.left);
    case kTop: return asBits(live != nullptr ? scale.ToUnits(rect.top) : unit.top);
    case kWidth: return asBits(live != nullptr ? scale.ToUnits(rect.right - rect.left) : unit.width);
    case kHeight: return asBits(live != nullptr ? scale.ToUnits(rect.bottom - rect.top) : unit.height);
    case kTag: return PointerBits(NewText(unit.tag.data(), unit.tag.size()));
    // Booleans come back as 0 or 1; Disable is the inverse of the live window's enabled state.
    case kVisible: return live != nullptr ? IsWindowVisible(live) != FALSE : (unit.flags & kUnitVisible) != 0;
    case kDisable: return live != nullptr ? IsWindowEnabled(live) == FALSE : (unit.flags & kUnitDisabled) != 0;
    // Tag and MousePointer hand back newly made copies of the record's data, as pointer bits.
    default: return PointerBits(NewByteSet(unit.cursorData.data(), unit.cursorData.size()));
  }
}

// Rebuilds a control from its updated description, keeping its child id, parent and place.
void RebuildControl(std::uint32_t windowId, const FoundUnit& found, HWND old) {
  const UnitRecord& unit = found.Unit();
  const TypeDescriptor* type = FindTypeDescriptor(unit.typeId);
  auto create = reinterpret_cast<CreateRoutine>(type->interfaceRoutine(kOperationCreate));
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (create == nullptr || loaded == nullptr) return;
  const auto slot = static_cast<std::size_t>(found.index);
  // Everything needed to place the new control is read from the old one before events are blocked,
  // because blocking runs the waiting messages.
  HWND parent = GetParent(old);
  HWND before = GetWindow(old, GW_HWNDPREV);
  int childId = GetDlgCtrlID(old);
  // Only the disabled and tab-stop bits carry over into the request; the old window's other style
  // bits are dropped.
  DWORD style = static_cast<DWORD>(GetWindowLongW(old, GWL_STYLE)) & (WS_DISABLED | WS_TABSTOP);
  bool visible = IsWindowVisible(old) != FALSE;
  BlockEventsAfterWaitingMessages();
  // The block request dispatched what was waiting: a close request may have taken the
  // window or the control, and emptied its slots.
  const bool stillThere = loaded->Alive() && slot < loaded->unitWindows.size() && loaded->unitWindows[slot] == old &&
                          IsWindow(old) && IsWindow(parent);
  if (stillThere) {
    // The previous sibling may also have gone. With it cleared, the new control is placed at
    // HWND_TOP.
    if (before != nullptr && !IsWindow(before)) before = nullptr;
    DestroyWindow(old);
    CreateRequest request = {PropertyBlockOf(unit), style,       parent,   childId,     nullptr, unit.left, unit.top,
                             unit.width,            unit.height, windowId, unit.unitId, false};
    HWND rebuilt = create(request);
    if (rebuilt != nullptr && slot < loaded->unitWindows.size()) {
      loaded->unitWindows[slot] = rebuilt;
      // The old window took its cursor with it (request 2000); the new one gets its own.
      const UnitCursor cursor = MakeUnitCursor(unit.cursorData);
      loaded->ReplaceCursor(slot, cursor.cursor, cursor.owned);
      // Inserting the new control after the old window's previous sibling puts it back in the old
      // z-order place.
      SetWindowPos(rebuilt, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ShowWindow(rebuilt, visible ? SW_SHOWNA : SW_HIDE);
    }
  }
  // Reached on every path, so each block is paired with an unblock even when nothing is rebuilt.
  UnblockEventsAfterWaitingMessages();
}

// The window's own unit is at index 0. While its first show is pending, showing it runs the
// first-show step and, for a modal window, the modal loop, instead of a plain show.
void ShowOwnUnit(std::uint32_t windowId, HWND live) {
  LoadedWindow* loaded = FindLoadedWindow(windowId);
  if (loaded != nullptr && loaded->showPending) {
    loaded->showPending = false;
    RunFirstShow(windowId);
    // The first show may close the window, so the modal loop runs only if the handle is still a
    // window.
    if (loaded->modal && IsWindow(live)) RunModalLoop(windowId);
  } else {
    ShowWindow(live, SW_SHOW);
  }
}

void WriteCommonProperty(std::uint32_t windowId, const FoundUnit& found, HWND live, int index, std::uint32_t low,
                         std::uint32_t high) {
  UnitRecord& unit = found.Unit();
  // Positions, sizes and flags use only the low word, read as signed.
  const auto value = static_cast<std::int32_t>(low);
  switch (index) {
    case kLeft:
    case kTop: {
      // Positions are clamped to plus or minus kPositionLimit. The record always takes the value;
      // the live window, when loaded, gets it converted to pixels by its scale.
      std::int32_t position = std::clamp(value, -kPositionLimit, kPositionLimit);
      (index == kLeft ? unit.left : unit.top) = position;
      if (live != nullptr) {
        RECT rect = RectInParent(live);
        const int pixels = ScaleOf(live).ToPixels(position);
        // The other coordinate keeps the window's current place in its parent.
        SetWindowPos(live, nullptr, index == kLeft ? pixels : rect.left, index == kTop ? pixels : rect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
    }
    case kWidth:
    case kHeight: {
      // Sizes are clamped to 0 through kPositionLimit, so a width of -5 stores 0.
      std::int32_t size = std::clamp(value, 0, kPositionLimit);
      (index == kWidth ? unit.width : unit.height) = size;
      if (live != nullptr) {
        RECT rect = RectInParent(live);
        const int pixels = ScaleOf(live).ToPixels(size);
        SetWindowPos(live, nullptr, 0, 0, index == kWidth ? pixels : rect.right - rect.left,
                     index == kHeight ? pixels : rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
    }
    case kTag: {
      const auto* text = static_cast<const char*>(PointerFromWords(low, high));
      unit.tag = text != nullptr ? text : "";
      return;
    }
    case kVisible:
      // The flag changes even when the unit is not loaded.
      unit.flags = low != 0 ? unit.flags | kUnitVisible : unit.flags & ~kUnitVisible;
      if (live == nullptr) return;
      if (low == 0)
        ShowWindow(live, SW_HIDE);
      else if (found.index == 0)
        ShowOwnUnit(windowId, live);
      else
        ShowWindow(live, SW_SHOWNA);
      return;
    case kDisable:
      unit.flags = low != 0 ? unit.flags | kUnitDisabled : unit.flags & ~kUnitDisabled;
      if (live != nullptr) EnableWindow(live, low != 0 ? FALSE : TRUE);
      return;
    default: {
      const void* byteSet = PointerFromWords(low, high);
      // A byte set holds its length in its second 32-bit word and its bytes from offset 8. A null
      // pointer empties the cursor data.
      std::size_t length = byteSet != nullptr ? static_cast<const std::uint32_t*>(byteSet)[1] : 0;
      const auto* bytes = byteSet != nullptr ? static_cast<const std::uint8_t*>(byteSet) + 8 : nullptr;
      unit.cursorData.assign(bytes, bytes + length);
      // Only a loaded, alive window swaps the cursor kept for this unit's slot.
      if (LoadedWindow* loaded = FindLoadedWindow(windowId); loaded != nullptr && loaded->Alive()) {
        const UnitCursor cursor = MakeUnitCursor(unit.cursorData);
        loaded->ReplaceCursor(static_cast<std::size_t>(found.index), cursor.cursor, cursor.owned);
      }
      // Putting the pointer where it is makes the system ask for the cursor again.
      POINT point;
      if (live != nullptr && GetCursorPos(&point)) SetCursorPos(point.x, point.y);
      return;
    }
  }
}

}  // namespace

// The trailing element argument is not used. Common properties answer even for an unloaded unit;
// type-specific ones need the live window.
std::uint64_t GetUnitProperty(std::uint32_t windowId, std::uint32_t unitId, int index, int) {
  FoundUnit found = FindPropertyUnit(windowId, unitId);
  RequirePropertyIndex(found, index);
  HWND live = LiveWindowOf(windowId, unitId);
  if (index < kCommonPropertyCount) return ReadCommonProperty(found, live, index);
  if (live == nullptr) ReportRuntimeErrorMessage(kWindowNotLoaded);
  const TypeDescriptor* type = FindTypeDescriptor(found.Unit().typeId);
  const PropertyDescription* description = DescriptionOf(type, index - kCommonPropertyCount);
  auto get = reinterpret_cast<GetPropertyRoutine>(type != nullptr ? type->interfaceRoutine(kOperationGetProperty) : nullptr);
  // A missing description or get routine answers 0 rather than ending the program.
  if (description == nullptr || get == nullptr) return 0;
  PropertyValue value = get(live, index - kCommonPropertyCount);
  if (IsTextKind(description->kind) || IsByteSetKind(description->kind)) return PointerBits(value.answeredBlock);
  // Booleans are folded to 0 or 1; other numbers are returned as their bits.
  if (description->kind == kKindBoolean) return value.number != 0;
  return static_cast<std::uint64_t>(value.number);
}

void SetUnitProperty(std::uint32_t windowId, std::uint32_t unitId, int index, int, std::uint32_t low,
                     std::uint32_t high) {
  FoundUnit found = FindPropertyUnit(windowId, unitId);
  RequirePropertyIndex(found, index);
  HWND live = LiveWindowOf(windowId, unitId);
  if (index < kCommonPropertyCount) {
    WriteCommonProperty(windowId, found, live, index, low, high);
    return;
  }
  if (live == nullptr) ReportRuntimeErrorMessage(kWindowNotLoaded);
  const TypeDescriptor* type = FindTypeDescriptor(found.Unit().typeId);
  const PropertyDescription* description = DescriptionOf(type, index - kCommonPropertyCount);
  auto set = reinterpret_cast<SetPropertyRoutine>(type != nullptr ? type->interfaceRoutine(kOperationSetProperty) : nullptr);
  if (description == nullptr || set == nullptr) return;
  PropertyValue value;
  // The two words are converted to the kind the description names. Text comes from a pointer, with
  // null becoming empty text, and byte sets are unpacked, with null leaving the default value.
  // Booleans become true or false, and anything else becomes the signed low word.
  if (IsTextKind(description->kind)) {
    const auto* text = static_cast<const char*>(PointerFromWords(low, high));
    value.text = text != nullptr ? text : "";
  } else if (IsByteSetKind(description->kind)) {
    const auto* byteSet = static_cast<const std::uint8_t*>(PointerFromWords(low, high));
    if (byteSet != nullptr) value.bytes = {byteSet + 8, reinterpret_cast<const std::uint32_t*>(byteSet)[1]};
  } else if (description->kind == kKindBoolean) {
    value.number = low != 0;
  } else {
    value.number = static_cast<std::int32_t>(low);
  }
  // An answer of 1 from the set routine asks for the control to be rebuilt. The rebuild happens
  // only while the window's own unit still has a live window.
  if (set(live, found.Unit().propertyBlock, index - kCommonPropertyCount, value) == 1 && IsWindow(LiveWindowOf(windowId, 0)))
    RebuildControl(windowId, found, live);
}

HWND FindLiveUnitQuietly(std::uint32_t windowId, std::uint32_t unitId) { return LiveWindowOf(windowId, unitId); }

HWND FindLiveUnit(std::uint32_t windowId, std::uint32_t unitId) {
  HWND live = LiveWindowOf(windowId, unitId);
  if (live == nullptr) ReportRuntimeErrorMessage(kUnitMissingOrNotLoaded);
  return live;
}

std::intptr_t LoadWindowRequest(const LoadRequest& request) {
  // Answers -1 for an unknown window id or a failed load, and 0 otherwise.
  if (FindStoredWindow(request.windowId) == nullptr) return -1;
  if (!LoadWindow(request.windowId, request.owner, request.modal != 0)) return -1;
  LoadedWindow* loaded = FindLoadedWindow(request.windowId);
  // The pending first show is cleared here without being run. A modal load then runs the modal
  // loop, but only while the window is alive.
  if (loaded != nullptr && loaded->showPending) {
    loaded->showPending = false;
    if (request.modal != 0 && loaded->Alive()) RunModalLoop(request.windowId);
  }
  return 0;
}

void LoadCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& unit = ArgumentAt(argumentCount, arguments, 0);
  const ArgumentTriple& owner = ArgumentAt(argumentCount, arguments, 1);
  const ArgumentTriple& modal = ArgumentAt(argumentCount, arguments, 2);
  // An omitted owner means no owner. An owner window that is not loaded also gives null, because
  // the quiet lookup does not end the program.
  HWND ownerWindow = IsOmitted(owner) ? nullptr : FindLiveUnitQuietly(owner.low, 0);
  LoadRequest request = {unit.low, ownerWindow, !IsOmitted(modal) && modal.low != 0};
  // The command's result is true exactly when LoadWindowRequest answered 0.
  SetBoolResult(result, LoadWindowRequest(request) == 0);
}

void DestroyCommand(CommandResult*, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& unit = ArgumentAt(argumentCount, arguments, 0);
  const ArgumentTriple& immediate = ArgumentAt(argumentCount, arguments, 1);
  // The first argument carries the window id in its low word and the unit id in its high word. A
  // missing or unloaded unit ends the program here.
  HWND live = FindLiveUnit(unit.low, unit.high);
  LoadedWindow* loaded = FindLoadedWindow(unit.low);
  // The window is marked closing only when the target is the window itself, either by unit id 0 or
  // by its own handle.
  if (loaded != nullptr && (unit.high == 0 || live == LiveWindowOf(unit.low, 0))) loaded->closing = true;
  // A nonzero second argument destroys the window at once; otherwise a close request is posted for
  // the message loop to handle.
  if (!IsOmitted(immediate) && immediate.low != 0)
    DestroyWindow(live);
  else
    PostMessageW(live, kCloseRequestMessage, 0, 0);
}
