#include "app/frame.h"

#include <ole2.h>

#include <string>
#include <vector>

#include "app/dispatch.h"
#include "commands/file_registry.h"
#include "base/memory.h"
#include "app/program.h"
#include "base/runtime_error.h"
#include "base/text_conversion.h"
#include "app/loader.h"
#include "app/picture.h"
#include "app/window_store.h"
#include "app/window_type.h"
#include "commands/dll_commands.h"

namespace {

constexpr UINT kExitRequestMessage = 0x83E7;
constexpr char kFrameWindowClass[] = "JichuanFrameWindow";
// "载入启动窗口失败", "载入窗口模板数据段出错!", "错误"
constexpr char kStartWindowFailed[] = "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC";
constexpr char kDescriptionUnreadable[] =
    "\xD4\xD8\xC8\xEB\xB4\xB0\xBF\xDA\xC4\xA3\xB0\xE5\xCA\xFD\xBE\xDD\xB6\xCE\xB3\xF6\xB4\xED!";
constexpr char kErrorTitle[] = "\xB4\xED\xCE\xF3";

using HookRoutine = int (*)();
int EmptyHook() { return 0; }

struct IdleCallback {
  HWND window;
  void (*routine)(void* argument);
  void* argument;
};

// The one application frame object of the process.
struct ApplicationFrame {
  HINSTANCE instance = nullptr;
  HANDLE heap = nullptr;
  std::uint32_t configuration[3] = {};
  std::string programDirectory;                  // without the trailing backslash
  std::string programDirectoryWithBackslash;
  std::string moduleFileName;
  HookRoutine hooks[3] = {};
  const ComponentLibraryDescriptor* const* libraries = nullptr;
  std::uint32_t libraryCount = 0;
  std::vector<IdleCallback> idleCallbacks;
  int eventsBlocked = 0;
  bool cleanUpInProgress = false;
  bool cleanedUp = false;
  bool messageLoopStarted = false;
  bool oleInitialised = false;
  DWORD mainThreadId = 0;
  void (*exitRoutine)() = nullptr;
  HWND frameWindow = nullptr;
  DWORD idleStartTick = 0;
  std::uint32_t modalWindowId = 0;  // the window a modal loop waits for, or 0
  const ProgramHeader* header = nullptr;
};

ApplicationFrame app;

// --- memory on the process heap -------------------------------------------------

void* HeapAllocate(std::size_t size) { return HeapAlloc(app.heap, 0, size); }
void* HeapReallocate(void* block, std::size_t size) { return HeapReAlloc(app.heap, 0, block, size); }
void HeapRelease(void* block) { HeapFree(app.heap, 0, block); }

// --- the error report -----------------------------------------------------------

[[noreturn]] void ShowErrorBoxAndExit(const char* message, int code) {
  ++app.eventsBlocked;
  std::wstring text = WideFromGbk(BuildErrorBoxText(message, code));
  MessageBoxW(nullptr, text.c_str(), WideFromGbk(kErrorTitle).c_str(), MB_OK | MB_ICONSTOP);
  app.exitRoutine = nullptr;  // a failed run never runs the program's exit routine
  ExitProgram(-1);
}

// --- the hidden frame window ----------------------------------------------------

LRESULT CALLBACK FrameWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kExitRequestMessage) {
    // Another thread asked to end the program: clean up here, on the main thread.
    CleanUpFrame(static_cast<int>(wParam));
    ExitProcess(static_cast<UINT>(wParam));
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void CreateFrameWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = FrameWindowProcedure;
  windowClass.hInstance = app.instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  std::wstring className = WideFromGbk(kFrameWindowClass);
  windowClass.lpszClassName = className.c_str();
  RegisterClassW(&windowClass);
  app.frameWindow = CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, app.instance, nullptr);
}

// --- start-up -------------------------------------------------------------------

// The path is read wide, so a folder name outside the system's code page survives; the
// directory is made current from that wide form.
std::wstring SplitModulePath() {
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring modulePath = path;
  std::size_t backslash = modulePath.rfind(L'\\');
  std::wstring directory = backslash == std::wstring::npos ? L"" : modulePath.substr(0, backslash);
  app.programDirectory = GbkFromWide(directory.c_str());
  app.moduleFileName = GbkFromWide(modulePath.c_str() + (backslash == std::wstring::npos ? 0 : backslash + 1));
  return directory;
}

void InitialiseFrame() {
  app.heap = GetProcessHeap();
  UseMemoryHeap({HeapAllocate, HeapReallocate, HeapRelease});
  SetRuntimeErrorReporter(ShowErrorBoxAndExit);
  for (int word = 0; word < 3; ++word) app.configuration[word] = app.header->configuration[word];
  if (!app.oleInitialised) app.oleInitialised = SUCCEEDED(OleInitialize(nullptr));
  // Relative paths of the program are relative to its own folder.
  SetCurrentDirectoryW(SplitModulePath().c_str());
  for (HookRoutine& hook : app.hooks) hook = EmptyHook;
  CreateFrameWindow();
  SetHiddenOwnerWindow(app.frameWindow);
  app.mainThreadId = GetCurrentThreadId();
  if (app.header->constantDataLength != 0)
    RegisterConstantDataBlock(app.header->constantData, app.header->constantDataLength);
  if (app.header->dllCommandCount != 0)
    InitialiseDllCommands(app.header->dllCommandCount, app.header->dllLibraryNames,
                          app.header->dllFunctionNames);
  app.libraries = app.header->componentLibraries;
  app.libraryCount = app.header->componentLibraryCount;
  for (std::uint32_t i = 0; i < app.libraryCount; ++i)
    if (app.libraries[i]->notify != nullptr) app.libraries[i]->notify(1, FrameNotify);
  if (!ReadWindowDescriptions(app.header->windowDescription, app.header->windowDescriptionLength,
                              app.header->codeBase))
    ReportRuntimeErrorMessage(kDescriptionUnreadable);
}

// --- the message loop -----------------------------------------------------------

// Every message restarts idle work except a mouse move to the same point, a paint and
// the caret-blink timer.
bool RestartsIdle(const MSG& message, POINT& lastMousePoint) {
  if (message.message == WM_MOUSEMOVE) {
    POINT point = {LOWORD(message.lParam), HIWORD(message.lParam)};
    bool same = point.x == lastMousePoint.x && point.y == lastMousePoint.y;
    lastMousePoint = point;
    return !same;
  }
  return message.message != WM_PAINT && message.message != 0x0118;
}

// The frame's idle routine; the program's windows ask for no idle time of their own.
bool OnIdle(long count) {
  if (count == 0) app.idleStartTick = GetTickCount();
  return false;
}

void RunIdleCallbacks() {
  for (std::size_t i = app.idleCallbacks.size(); i-- > 0;) {
    IdleCallback callback = app.idleCallbacks[i];
    if (!IsWindow(callback.window)) {
      app.idleCallbacks.erase(app.idleCallbacks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    callback.routine(callback.argument);
  }
}

// The window type of the loaded window a message is for sees it first.
bool PreTranslateByWindowType(MSG& message) {
  if (message.hwnd == nullptr) return false;
  HWND top = GetAncestor(message.hwnd, GA_ROOT);
  for (std::uint32_t windowId : LoadedWindowIds()) {
    if (LiveWindowOf(windowId, 0) != top) continue;
    const WindowRecord* record = FindStoredWindow(windowId);
    const TypeDescriptor* type = FindTypeDescriptor(record->units[0].typeId);
    auto preTranslate = reinterpret_cast<PreTranslateRoutine>(
        type != nullptr && type->interfaceRoutine != nullptr ? type->interfaceRoutine(kOperationPreTranslate) : nullptr);
    return preTranslate != nullptr && preTranslate(top, message);
  }
  return false;
}

// The frame's loop; in modal mode it also returns when the modal window is gone, and
// leaves a waiting quit message for the outer loop.
void RunLoop(bool modal) {
  POINT lastMousePoint = {-1, -1};
  bool idleAllowed = true;
  long idleCount = 0;
  MSG message;
  for (;;) {
    while (idleAllowed && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      RunIdleCallbacks();
      if (!OnIdle(idleCount++)) idleAllowed = false;
    }
    do {
      if (modal) {
        if (app.modalWindowId == 0) return;
        if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return;
      }
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        if (modal) PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      if (!PreTranslateByWindowType(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (RestartsIdle(message, lastMousePoint)) {
        idleAllowed = true;
        idleCount = 0;
      }
    } while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  }
}

void RunMessageLoop() {
  app.messageLoopStarted = true;
  if (!AnyLoadedWindowAlive()) return;
  RunLoop(false);
}

void LoadStartWindow(std::uint32_t windowId) {
  if (FindStoredWindow(windowId) == nullptr || !LoadWindow(windowId, nullptr, false))
    ReportRuntimeErrorMessage(kStartWindowFailed);
}

std::intptr_t CallRuntimeService(int service, std::intptr_t argument) {
  switch (service) {
    case kServiceSetExitRoutine:
      app.exitRoutine = reinterpret_cast<void (*)()>(argument);
      return 0;
    case kServiceInitialiseFrame:
      InitialiseFrame();
      return 0;
    default:
      return 0;  // services this program never asks for
  }
}

void ReportRuntimeErrorEntry(int code) { ReportRuntimeError(code); }

void ExitProgramEntry(int exitCode) { ExitProgram(exitCode); }

}  // namespace

const FrameEntryTable frame = {
    ReportRuntimeErrorEntry,
    ResolveDllCommand,
    CallCommand,
    CallCommand,
    GetUnitProperty,
    SetUnitProperty,
    AllocMemory,
    ResizeMemory,
    FreeMemory,
    ExitProgramEntry,
    RunMessageLoop,
    LoadStartWindow,
    CallRuntimeService,
};

void BlockEvents() { ++app.eventsBlocked; }
void UnblockEvents() {
  if (app.eventsBlocked > 0) --app.eventsBlocked;
}
bool EventsBlocked() { return app.eventsBlocked > 0; }

const TypeDescriptor* FindTypeDescriptor(std::uint32_t typeId) {
  std::uint32_t library = typeId >> 16;
  std::uint32_t number = typeId & 0xFFFF;
  if (library == 0 || library > app.libraryCount || number == 0) return nullptr;
  const ComponentLibraryDescriptor* descriptor = app.libraries[library - 1];
  if (descriptor == nullptr || number > descriptor->typeCount) return nullptr;
  return descriptor->types[number - 1];
}

std::uint32_t FrameConfigurationWord(int word) { return word >= 0 && word < 3 ? app.configuration[word] : 0; }

void RunModalLoop(std::uint32_t windowId) {
  std::uint32_t saved = app.modalWindowId;
  app.modalWindowId = windowId;
  RunLoop(true);
  app.modalWindowId = saved;
}

void OnModalWindowGone(std::uint32_t windowId) {
  if (app.modalWindowId == windowId) app.modalWindowId = 0;
}

void OnTopLevelWindowDestroyed() {
  if (app.messageLoopStarted && !AnyLoadedWindowAlive()) PostQuitMessage(0);
}

void CleanUpFrame(int exitCode) {
  ++app.eventsBlocked;
  if (GetCurrentThreadId() != app.mainThreadId && app.mainThreadId != 0) {
    if (IsWindow(app.frameWindow)) SendMessageW(app.frameWindow, kExitRequestMessage, static_cast<WPARAM>(exitCode), 0);
    if (!app.cleanUpInProgress) ExitProcess(static_cast<UINT>(exitCode));
    return;
  }
  if (app.cleanedUp) return;
  app.cleanedUp = true;
  app.cleanUpInProgress = true;
  app.idleCallbacks.clear();
  ClearWindowStore();
  if (app.exitRoutine != nullptr) {
    void (*exitRoutine)() = app.exitRoutine;
    app.exitRoutine = nullptr;
    exitRoutine();
  }
  for (std::uint32_t i = 0; i < app.libraryCount; ++i)
    if (app.libraries[i]->notify != nullptr) app.libraries[i]->notify(6, FrameNotify);
  app.libraries = nullptr;
  app.libraryCount = 0;
  FreeDllCommandLibraries();
  if (app.frameWindow != nullptr) DestroyWindow(app.frameWindow);
  app.frameWindow = nullptr;
  CloseAllRegisteredFiles();
  if (app.oleInitialised) OleUninitialize();
  app.oleInitialised = false;
}

void ExitProgram(int exitCode) {
  CleanUpFrame(exitCode);
  ExitProcess(static_cast<UINT>(exitCode));
}

std::intptr_t FrameNotify(int request, std::intptr_t first, std::intptr_t second) {
  switch (request) {
    case kRequestBlockEvents:
    case kRequestUnblockEvents: {
      // Messages already waiting are delivered first, up to a quit message.
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!GetMessageW(&message, nullptr, 0, 0)) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      request == kRequestBlockEvents ? BlockEvents() : UnblockEvents();
      return 0;
    }
    case kRequestDecodePicture:
      return reinterpret_cast<std::intptr_t>(
          DecodePicture({reinterpret_cast<const std::uint8_t*>(first), static_cast<std::size_t>(second)}));
    case kRequestUnitDestroyed:
      NotifyUnitDestroyed(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
      return 0;
    case kRequestLoadWindow:
      return LoadWindowRequest(*reinterpret_cast<const LoadRequest*>(first));
    case kRequestFindUnitQuietly:
      return reinterpret_cast<std::intptr_t>(
          FindLiveUnitQuietly(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second)));
    case kRequestFindUnit:
      return reinterpret_cast<std::intptr_t>(
          FindLiveUnit(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second)));
    case kRequestRaiseEvent:
      return RaisePlainEvent(*reinterpret_cast<PlainEventRecord*>(first), second != 0);
    case kRequestRaiseTypedEvent:
      return RaiseTypedEvent(*reinterpret_cast<TypedEventRecord*>(first), second != 0);
    case kRequestCheckFile:
      return CheckFileNumber(static_cast<int>(first));
    case kRequestUnregisterFile:
      // The registry hands out the numbers itself (the file commands register through it),
      // so request 2012 has no caller here and answers nothing.
      return UnregisterFileNumber(static_cast<int>(first)) != kNoFileHandle ? 1 : 0;
    case kRequestEventSource:
      return GetEventSource(reinterpret_cast<std::uint32_t*>(first)) ? 1 : 0;
    case kRequestAllocate:
      return reinterpret_cast<std::intptr_t>(second != 0 ? AllocMemoryUnchecked(static_cast<std::size_t>(first))
                                                         : AllocMemory(static_cast<std::size_t>(first)));
    case kRequestFree:
      FreeMemory(reinterpret_cast<void*>(first));
      return 0;
    case kRequestResize:
      return reinterpret_cast<std::intptr_t>(ResizeMemory(reinterpret_cast<void*>(first), static_cast<std::size_t>(second)));
    case kRequestReportError:
      ReportRuntimeErrorMessage(reinterpret_cast<const char*>(first));
    case kRequestEndProgram:
      ExitProgram(static_cast<int>(first));
    default:
      return 0;
  }
}

int RunApplicationFrame(HINSTANCE instance, const ProgramHeader& header, ProgramStartRoutine start) {
  app.instance = instance;
  app.header = &header;
  SplitModulePath();
  app.programDirectoryWithBackslash = app.programDirectory + "\\";
  app.hooks[0] = EmptyHook;
  start();
  // The start routine returns only after the loop has ended: the exit-instance step follows.
  CleanUpFrame(0);
  return 0;
}
