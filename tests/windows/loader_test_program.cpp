// A program over the real frame and loader with test-only types: a plain top-level
// window type and a small control type. Its first argument names a scenario; every
// create call, event and property read it sees is written, one line each, to the log
// file named by its second argument, for the end-to-end tests to check.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/dispatch.h"
#include "app/events.h"
#include "app/frame.h"
#include "app/loader.h"
#include "app/message_loop.h"
#include "app/program.h"
#include "app/type_interface.h"
#include "app/window_store.h"
#include "app/window_type.h"
#include "commands/values.h"
#include "description/handler_table.h"
#include "description/property_blocks.h"
#include "tests/support/log_file.h"
#include "tests/support/stored_blocks.h"

namespace {

constexpr std::uint32_t kMainWindow = 0x52010001;
constexpr std::uint32_t kSecondWindow = 0x52010012;
constexpr std::uint32_t kControl4 = 0x16010004;
constexpr std::uint32_t kSecondControl = 0x16010021;
constexpr std::uint32_t kMenuWindow = 0x52010023;
constexpr std::uint32_t kFileCursorControl = 0x16010031;

std::string scenario;
std::string logPath;

template <typename... Values>
void Log(const char* format, Values... values) {
  AppendLogLine(logPath, format, values...);
}

struct UnitIdentity {
  std::uint32_t windowId;
  std::uint32_t unitId;
};

UnitIdentity* IdentityOf(HWND window) { return reinterpret_cast<UnitIdentity*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

void Attach(HWND window, const CreateRequest& request) {
  auto identity = std::make_unique<UnitIdentity>(UnitIdentity{request.windowId, request.unitId});
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(identity.release()));
}

// The window's own identity goes with its last message.
void Detach(HWND window, bool ownUnit) {
  std::unique_ptr<UnitIdentity> identity(IdentityOf(window));
  if (identity == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  NotifyUnitDestroyed(identity->windowId, ownUnit ? 0 : identity->unitId, window);
}

// --- the test window type --------------------------------------------------------

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Destroy's private close request: the window system's own id, not the frame's name
    // for it, so that a wrong id leaves this window open.
    case WM_APP + 0x65:
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      Detach(window, true);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTestWindow(const CreateRequest& request) {
  StoredValues properties;
  if (kWindowStoredBlock.decode(request.propertyBlock, properties).Failed()) return nullptr;
  const std::string& titleText = FindStoredValue(properties, "Title")->text;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = TestWindowProcedure;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"LoaderTestWindow";
  RegisterClassW(&windowClass);
  Log("create window %08X blocked=%d", request.unitId, EventsBlocked() ? 1 : 0);
  if (scenario == "load-while-built" && request.windowId == kSecondWindow) {
    // A load of the window being built, from inside its build (request 2005).
    LoadRequest nested = {kSecondWindow, nullptr, 0};
    Log("nested load %d", static_cast<int>(FrameNotify(kRequestLoadWindow, reinterpret_cast<std::intptr_t>(&nested), 0)));
  }
  int length = MultiByteToWideChar(936, 0, titleText.c_str(), -1, nullptr, 0);
  std::wstring title(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(936, 0, titleText.c_str(), -1, &title[0], length);
  HWND window = CreateWindowExW(0, L"LoaderTestWindow", title.c_str(), request.style | WS_OVERLAPPEDWINDOW,
                                request.left, request.top, request.width, request.height, request.parent, nullptr,
                                nullptr, nullptr);
  if (window != nullptr) Attach(window, request);
  return window;
}

bool PreTranslateTestWindow(HWND window, MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

TypeRoutine TestWindowInterface(int operation) {
  if (operation == kOperationCreate) return reinterpret_cast<TypeRoutine>(CreateTestWindow);
  if (operation == kOperationPreTranslate) return reinterpret_cast<TypeRoutine>(PreTranslateTestWindow);
  return nullptr;
}

// --- the test control type: a caption from its block; clicks raise event 0 ---------

LRESULT CALLBACK TestControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONUP:
      if (UnitIdentity* identity = IdentityOf(window)) RaiseEvent(identity->windowId, identity->unitId, 0);
      return 0;
    case WM_NCDESTROY:
      Detach(window, false);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTestControl(const CreateRequest& request) {
  WNDCLASSW controlClass = {};
  controlClass.lpfnWndProc = TestControlProcedure;
  controlClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  controlClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  controlClass.lpszClassName = L"LoaderTestControl";
  RegisterClassW(&controlClass);
  std::string caption(reinterpret_cast<const char*>(request.propertyBlock.data), request.propertyBlock.size);
  Log("create control %08X child=%d blocked=%d", request.unitId, request.childId, EventsBlocked() ? 1 : 0);
  HWND control = CreateWindowExA(0, "LoaderTestControl", caption.c_str(), request.style | WS_CHILD | WS_BORDER,
                                 request.left, request.top, request.width, request.height, request.parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(request.childId)), nullptr, nullptr);
  if (control != nullptr) Attach(control, request);
  return control;
}

// Property 8 `caption` (a text) and property 9, whose write asks for a rebuild.
int SetTestControlProperty(HWND live, std::vector<std::uint8_t>& block, int index, const PropertyValue& value) {
  if (index == 0) {
    block.assign(value.text, value.text + std::strlen(value.text));
    SetWindowTextA(live, value.text);
    return 0;
  }
  block.assign(1, static_cast<std::uint8_t>('0' + value.number % 10));
  return 1;
}

PropertyValue GetTestControlProperty(HWND live, int index) {
  PropertyValue value;
  char text[64] = {};
  GetWindowTextA(live, text, sizeof text);
  value.number = index;
  value.answeredBlock = frame.AllocMemory(std::strlen(text) + 1);
  std::memcpy(value.answeredBlock, text, std::strlen(text) + 1);
  return value;
}

TypeRoutine TestControlInterface(int operation) {
  switch (operation) {
    case kOperationCreate: return reinterpret_cast<TypeRoutine>(CreateTestControl);
    case kOperationSetProperty: return reinterpret_cast<TypeRoutine>(SetTestControlProperty);
    case kOperationGetProperty: return reinterpret_cast<TypeRoutine>(GetTestControlProperty);
    default: return nullptr;
  }
}

const PropertyDescription kTestControlProperties[] = {
    {"caption", "caption", kKindText, 0},
    {"rebuild", "rebuild", kKindInteger, 0},
};

const TypeDescriptor kTestTypes[] = {
    {"window", "Window", 0x800000D0, 8, nullptr, TestWindowInterface},
    {"control", "TestControl", 0x80000040, 10, kTestControlProperties, TestControlInterface},
    {"menu item", "MenuItem", 0, 8, nullptr, nullptr},
    // Neither a window nor a control type: its events are invalid.
    {"other", "Other", 0, 8, nullptr, TestControlInterface},
};

const TypeDescriptor* const kTestTypeTable[] = {&kTestTypes[0], &kTestTypes[1], &kTestTypes[2], &kTestTypes[3]};

const ComponentLibraryDescriptor kTestLibrary = {
    kComponentLibraryMagic, "00000000000000000000000000000000", {1, 0}, "test", 4, kTestTypeTable, 0, nullptr, nullptr};
// The frame's own window type, for the window with a menu and cursors.
const TypeDescriptor* const kFrameTypeTable[] = {&kWindowType};
const ComponentLibraryDescriptor kFrameLibrary = {
    kComponentLibraryMagic, "11111111111111111111111111111111", {1, 0}, "frame", 1, kFrameTypeTable, 0, nullptr, nullptr};
const ComponentLibraryDescriptor* const kLibraries[] = {&kTestLibrary, &kFrameLibrary};

const char kConstantData[] = "\0";

// --- the program's handlers ----------------------------------------------------------

HWND Live(std::uint32_t windowId, std::uint32_t unitId) { return LiveWindowOf(windowId, unitId); }

void Call(CommandFunction command, std::initializer_list<ArgumentTriple> arguments, CommandResult* result = nullptr) {
  CommandResult ignored;
  frame.CallCommand(command, static_cast<int>(arguments.size()), arguments.begin(), result ? result : &ignored);
}

ArgumentTriple UnitReference(std::uint32_t windowId, std::uint32_t unitId, std::uint32_t type) {
  return {windowId, unitId, type};
}

ArgumentTriple WindowReference(std::uint32_t windowId) { return UnitReference(windowId, 0, 0x10001); }

std::uint32_t LoadSecondWindow() {
  CommandResult result = {};
  Call(LoadCommand, {WindowReference(kSecondWindow)}, &result);
  return result.words[0];
}

void DestroyLater(std::uint32_t windowId) { Call(DestroyCommand, {WindowReference(windowId)}); }
void DestroyNow(std::uint32_t windowId) { Call(DestroyCommand, {WindowReference(windowId), BoolArgument(true)}); }

// Waits, with a deadline, until a button release is queued behind the one being handled:
// the second click of a double click is then certain to wait in the queue.
bool WaitForQueuedButtonUp() {
  const DWORD deadline = GetTickCount() + 10000;
  MSG message;
  while (!PeekMessageW(&message, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE | PM_NOYIELD)) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(deadline - now, 50), QS_ALLINPUT);
  }
  return true;
}

// Delivers the posted messages waiting now, as the loop's next turns would.
void DeliverPostedMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void OnMainWindowCreated() {
  Log("event main 0 blocked=%d visible=%d", EventsBlocked() ? 1 : 0, IsWindowVisible(Live(kMainWindow, 0)) ? 1 : 0);
  if (scenario == "destroy-in-created") {
    Call(DestroyCommand, {UnitReference(kMainWindow, 0, 0x10001), BoolArgument(true)});
    Log("destroyed alive=%d", IsWindow(Live(kMainWindow, 0)) ? 1 : 0);
  }
  if (scenario == "close-in-created") {
    DestroyLater(kMainWindow);
    Log("close posted alive=%d", IsWindow(Live(kMainWindow, 0)) ? 1 : 0);
  }
  if (scenario == "clamps") {
    frame.SetUnitProperty(kMainWindow, kControl4, 0, -1, 40000, 0);
    frame.SetUnitProperty(kMainWindow, kControl4, 1, -1, static_cast<std::uint32_t>(-40000), 0xFFFFFFFF);
    frame.SetUnitProperty(kMainWindow, kControl4, 2, -1, static_cast<std::uint32_t>(-5), 0xFFFFFFFF);
    frame.SetUnitProperty(kMainWindow, kControl4, 3, -1, 40000, 0);
    Log("clamped %d %d %d %d", static_cast<int>(frame.GetUnitProperty(kMainWindow, kControl4, 0, -1)),
        static_cast<int>(frame.GetUnitProperty(kMainWindow, kControl4, 1, -1)),
        static_cast<int>(frame.GetUnitProperty(kMainWindow, kControl4, 2, -1)),
        static_cast<int>(frame.GetUnitProperty(kMainWindow, kControl4, 3, -1)));
    // Not loaded: the stored value answers.
    Log("second width %d", static_cast<int>(frame.GetUnitProperty(kSecondWindow, kSecondControl, 2, -1)));
  }
}

void OnMainWindowMoved() { Log("event main 3"); }
void OnMainWindowResized() { Log("event main 4"); }

void OnControlClicked() {
  std::uint32_t source[2] = {};
  FrameNotify(kRequestEventSource, reinterpret_cast<std::intptr_t>(source), 0);
  Log("event click %08X", source[1]);
  if (scenario == "double-click-load") {
    static int depth = 0;
    if (depth == 0) Log("second click queued=%d", WaitForQueuedButtonUp() ? 1 : 0);
    ++depth;
    const std::uint32_t loaded = LoadSecondWindow();
    Log("load second %u depth=%d", loaded, depth);
    --depth;
  }
}

void OnSecondWindowCreated() {
  Log("event second 0");
  if (scenario == "destroy-second-in-created") DestroyNow(kSecondWindow);
  if (scenario == "close-second-in-created") DestroyLater(kSecondWindow);
}

namespace {

std::string Utf8(const wchar_t* text) {
  char bytes[256] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
  return bytes;
}

// The menu as the window shows it: each item with its text and state, drop-downs nested.
void LogMenu(HMENU menu, const std::string& path) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 127;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
    std::string state = (item.fType & MFT_SEPARATOR) ? "separator" : "\"" + Utf8(text) + "\"";
    // Some systems report separators as grayed: only items say their state.
    if ((item.fType & MFT_SEPARATOR) == 0 && (item.fState & MFS_GRAYED)) state += " grayed";
    if ((item.fType & MFT_SEPARATOR) == 0 && (item.fState & MFS_CHECKED)) state += " checked";
    if (item.hSubMenu != nullptr) state += " drop-down";
    Log("menu %s%d %s", path.c_str(), i, state.c_str());
    if (item.hSubMenu != nullptr) LogMenu(item.hSubMenu, path + std::to_string(i) + "/");
  }
}

std::string RegionOf(HWND window) {
  RECT box = {};
  const int kind = GetWindowRgnBox(window, &box);
  char text[96];
  std::snprintf(text, sizeof text, "%s %ld,%ld,%ld,%ld", kind == COMPLEXREGION ? "complex" : kind == SIMPLEREGION ? "simple" : "none",
                box.left, box.top, box.right, box.bottom);
  return text;
}

// Which cursor shows: the arrow, the I-beam, or the test's cursor file (hot spot 16, 16).
const char* ShownCursor() {
  HCURSOR cursor = GetCursor();
  if (cursor == LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))) return "arrow";
  if (cursor == LoadCursorW(nullptr, MAKEINTRESOURCEW(32513))) return "ibeam";
  ICONINFO info = {};
  if (cursor != nullptr && GetIconInfo(cursor, &info)) {
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (!info.fIcon && info.xHotspot == 16 && info.yHotspot == 16) return "file";
  }
  return "other";
}

bool cursorWritten = false;

}  // namespace

void OnMenuItem() {
  std::uint32_t source[2] = {};
  FrameNotify(kRequestEventSource, reinterpret_cast<std::intptr_t>(source), 0);
  Log("event menu %08X", source[1]);
}

// The first click on the file cursor's control gives it the I-beam by number (index 7)
// and then rebuilds it; later clicks show what it has kept.
void OnCursorControlClicked() {
  std::uint32_t source[2] = {};
  FrameNotify(kRequestEventSource, reinterpret_cast<std::intptr_t>(source), 0);
  const std::uint32_t unitId = source[1];
  Log("cursor %08X %s", unitId, ShownCursor());
  if (unitId != kFileCursorControl || cursorWritten) return;
  cursorWritten = true;
  HCURSOR old = GetCursor();
  const std::uint8_t ibeam[4] = {3, 0, 0, 0};
  void* data = NewByteSet(ibeam, sizeof ibeam);
  const auto bits = reinterpret_cast<std::uintptr_t>(data);
  frame.SetUnitProperty(kMenuWindow, unitId, 7, -1, static_cast<std::uint32_t>(bits),
                        static_cast<std::uint32_t>(static_cast<std::uint64_t>(bits) >> 32));
  frame.FreeMemory(data);
  ICONINFO info = {};
  const bool alive = GetIconInfo(old, &info) != FALSE;
  if (alive) {
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  }
  Log("old cursor alive=%d now %s", alive ? 1 : 0, ShownCursor());
  HWND before = Live(kMenuWindow, unitId);
  frame.SetUnitProperty(kMenuWindow, unitId, 9, -1, 5, 0);
  Log("rebuilt new=%d", Live(kMenuWindow, unitId) != before ? 1 : 0);
}

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07}, kHandlerTable, kHandlerCount, kConstantData, sizeof kConstantData, kWindowDescription,
    kWindowDescriptionLength, 2, kLibraries, 0, nullptr, nullptr,
};
// The same program claiming a table one slot short: the second window's handler, in
// the last slot, then lies past it.
const ProgramHeader kShortTableHeader = {
    {3, 0, 0x16A07}, kHandlerTable, kHandlerCount - 1, kConstantData, sizeof kConstantData, kWindowDescription,
    kWindowDescriptionLength, 2, kLibraries, 0, nullptr, nullptr,
};

int StartProgram() {
  scenario = __argc > 1 ? __argv[1] : "";
  logPath = __argc > 2 ? __argv[2] : "loader.log";
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  // A start-up window the description does not hold is reported as any failed start.
  frame.LoadStartWindow(scenario == "error-start-window" ? 0x52999999 : kMainWindow);
  Log("loaded alive=%d", IsWindow(Live(kMainWindow, 0)) ? 1 : 0);
  if (scenario == "load-twice" || scenario == "reload") {
    CommandResult result = {};
    Call(LoadCommand, {UnitReference(kMainWindow, 0, 0x10001)}, &result);
    Log("load main again %u", result.words[0]);
    Call(LoadCommand, {UnitReference(kSecondWindow, 0, 0x10001)}, &result);
    Log("load second %u child=%d", result.words[0], GetDlgCtrlID(Live(kSecondWindow, kSecondControl)));
    if (scenario == "reload") {
      Call(DestroyCommand, {UnitReference(kSecondWindow, 0, 0x10001), BoolArgument(true)});
      Log("second alive=%d", IsWindow(Live(kSecondWindow, 0)) ? 1 : 0);
      Call(LoadCommand, {UnitReference(kSecondWindow, 0, 0x10001)}, &result);
      Log("load second %u child=%d", result.words[0], GetDlgCtrlID(Live(kSecondWindow, kSecondControl)));
    }
    // Leaves the start-up window alone on the screen, for the test to close.
    Call(DestroyCommand, {UnitReference(kSecondWindow, 0, 0x10001), BoolArgument(true)});
  }
  if (scenario == "modal") {
    CommandResult result = {};
    Call(LoadCommand, {UnitReference(kSecondWindow, 0, 0x10001), ArgumentTriple{0, 0, 0}, BoolArgument(true)}, &result);
    Log("modal returned %u main enabled=%d", result.words[0], IsWindowEnabled(Live(kMainWindow, 0)) ? 1 : 0);
  }
  if (scenario == "visible") {
    frame.SetUnitProperty(kMainWindow, 0, 5, -1, 0, 0);
    Log("hidden visible=%d", IsWindowVisible(Live(kMainWindow, 0)) ? 1 : 0);
    frame.SetUnitProperty(kMainWindow, 0, 5, -1, 1, 0);
    Log("shown visible=%d", IsWindowVisible(Live(kMainWindow, 0)) ? 1 : 0);
  }
  if (scenario == "destroy-second-in-created" || scenario == "close-second-in-created") {
    const std::uint32_t loaded = LoadSecondWindow();
    Log("load second %u alive=%d", loaded, IsWindow(Live(kSecondWindow, 0)) ? 1 : 0);
    DeliverPostedMessages();
    Log("second alive=%d", IsWindow(Live(kSecondWindow, 0)) ? 1 : 0);
  }
  if (scenario == "destroy-then-load") {
    Log("load second %u", LoadSecondWindow());
    HWND first = Live(kSecondWindow, 0);
    DestroyLater(kSecondWindow);
    Log("load second %u", LoadSecondWindow());
    // The close request went to the first window; the new one must outlive it.
    DeliverPostedMessages();
    HWND second = Live(kSecondWindow, 0);
    Log("second alive=%d new=%d first gone=%d", IsWindow(second) ? 1 : 0, second != first ? 1 : 0,
        IsWindow(first) ? 0 : 1);
    DestroyNow(kSecondWindow);
  }
  if (scenario == "load-while-built") {
    const std::uint32_t loaded = LoadSecondWindow();
    Log("load second %u alive=%d", loaded, IsWindow(Live(kSecondWindow, 0)) ? 1 : 0);
    DestroyNow(kSecondWindow);
  }
  if (scenario == "stray-window-goes") {
    // A window that is not the one in the slot (as a stray copy would be) reports going.
    HWND stray = CreateWindowExW(0, L"LoaderTestWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    NotifyUnitDestroyed(kMainWindow, kControl4, stray);
    NotifyUnitDestroyed(kMainWindow, 0, stray);
    DestroyWindow(stray);
    Log("after stray window=%d control=%d", Live(kMainWindow, 0) != nullptr ? 1 : 0,
        Live(kMainWindow, kControl4) != nullptr ? 1 : 0);
  }
  if (scenario == "close-before-rebuild") {
    DestroyLater(kMainWindow);
    Log("rebuild asked");
    frame.SetUnitProperty(kMainWindow, kControl4, 9, -1, 7, 0);
    Log("after rebuild alive=%d control=%d", IsWindow(Live(kMainWindow, 0)) ? 1 : 0,
        Live(kMainWindow, kControl4) != nullptr ? 1 : 0);
  }
  if (scenario == "rebuild") {
    HWND before = Live(kMainWindow, kControl4);
    frame.SetUnitProperty(kMainWindow, kControl4, 9, -1, 7, 0);
    HWND after = Live(kMainWindow, kControl4);
    Log("rebuilt new=%d child=%d", before != after ? 1 : 0, GetDlgCtrlID(after));
  }
  if (scenario == "shape") {
    CommandResult result = {};
    Call(LoadCommand, {UnitReference(kMenuWindow, 0, 0x20001)}, &result);
    frame.SetUnitProperty(kMenuWindow, 0, 28, -1, 1, 0);
    // Apart, so that only the desktop lies behind the shaped window's corners.
    frame.SetUnitProperty(kMainWindow, 0, 0, -1, 0, 0);
    frame.SetUnitProperty(kMainWindow, 0, 1, -1, 0, 0);
    frame.SetUnitProperty(kMenuWindow, 0, 0, -1, 600, 0);
    frame.SetUnitProperty(kMenuWindow, 0, 1, -1, 400, 0);
    Log("shaped %s", RegionOf(Live(kMenuWindow, 0)).c_str());
  }
  if (scenario == "menus") {
    CommandResult result = {};
    Call(LoadCommand, {UnitReference(kMenuWindow, 0, 0x20001)}, &result);
    HWND window = Live(kMenuWindow, 0);
    Log("load menu window %u", result.words[0]);
    LogMenu(GetMenu(window), "");
    for (int item = 0; item < 2; ++item) {
      RECT rect = {};
      GetMenuItemRect(window, GetMenu(window), static_cast<UINT>(item), &rect);
      Log("menu bar %d %ld %ld %ld %ld", item, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    // Shape: a region of the window's own size, kept over a resize, gone again at 0.
    Log("shape 0 %s", RegionOf(window).c_str());
    frame.SetUnitProperty(kMenuWindow, 0, 28, -1, 1, 0);
    Log("shape 1 %s", RegionOf(window).c_str());
    frame.SetUnitProperty(kMenuWindow, 0, 2, -1, 500, 0);
    Log("shape 1 wider %s", RegionOf(window).c_str());
    frame.SetUnitProperty(kMenuWindow, 0, 28, -1, 2, 0);
    Log("shape 2 %s", RegionOf(window).c_str());
    frame.SetUnitProperty(kMenuWindow, 0, 28, -1, 0, 0);
    Log("shape back to 0 %s", RegionOf(window).c_str());
  }
  // Run-time errors, each ending the program.
  if (scenario == "error-event-window") RaiseEvent(0x52999999, 0, 0);
  if (scenario == "error-event-unit") RaiseEvent(kMainWindow, 0x16999999, 0);
  if (scenario == "error-property-window") frame.GetUnitProperty(0x52999999, 0, 0, -1);
  if (scenario == "error-not-loaded") frame.GetUnitProperty(kSecondWindow, kSecondControl, 8, -1);
  // Property indexes outside 0 .. count - 1 of the unit's type, each before any dispatch.
  if (scenario == "error-index-read-negative") frame.GetUnitProperty(kMainWindow, kControl4, -1, -1);
  if (scenario == "error-index-write-negative") frame.SetUnitProperty(kMainWindow, kControl4, -2, -1, 0x10, 0);
  if (scenario == "error-index-read-past") frame.GetUnitProperty(kMainWindow, kControl4, 10, -1);
  if (scenario == "error-index-write-past") frame.SetUnitProperty(kMainWindow, 0, 8, -1, 1, 0);
  if (scenario == "error-method") Call(DestroyCommand, {UnitReference(kSecondWindow, 0, 0x10001)});
  frame.RunMessageLoop();
  Log("loop ended");
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const bool shortTable = __argc > 1 && std::strcmp(__argv[1], "error-handler-outside") == 0;
  return RunApplicationFrame(instance, shortTable ? kShortTableHeader : kProgramHeader, StartProgram);
}
