/*
 * Runs the process around the program. RunApplicationFrame stores the instance and header, calls
 * the program's start routine, and cleans up when that returns. The start routine reaches
 * InitialiseFrame through the entry table's runtime service, which reads the header already
 * stored; initialisation sets up memory, the error reporter, OLE, the hidden frame window, DLL
 * commands and component libraries, then reads the window descriptions. All state lives in the
 * single ApplicationFrame object. Component libraries call back through FrameNotify, and clean-up
 * runs once on the main thread, to which other threads pass it through the hidden window.
 */
#include "app/frame.h"

#include <ole2.h>

#include <climits>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/events.h"
#include "app/loader.h"
#include "app/message_loop.h"
#include "app/picture.h"
#include "app/private_messages.h"
#include "app/program.h"
#include "app/type_lookup.h"
#include "app/window_store.h"
#include "app/window_type.h"
#include "base/memory.h"
#include "base/runtime_error.h"
#include "base/text_conversion.h"
#include "commands/dll_commands.h"
#include "commands/file_registry.h"

namespace {

// This class name is converted from GBK to wide text before the class is registered and the frame
// window is created.
constexpr char kFrameWindowClass[] = "JichuanFrameWindow";
// "载入启动窗口失败", "载入窗口模板数据段出错!", "错误"
constexpr char kStartWindowFailed[] = "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC";
constexpr char kDescriptionUnreadable[] =
    "\xD4\xD8\xC8\xEB\xB4\xB0\xBF\xDA\xC4\xA3\xB0\xE5\xCA\xFD\xBE\xDD\xB6\xCE\xB3\xF6\xB4\xED!";
constexpr char kErrorTitle[] = "\xB4\xED\xCE\xF3";

// The one application frame object of the process.
struct ApplicationFrame {
  HINSTANCE instance = nullptr;
  HANDLE heap = nullptr;
  // Set once main-thread clean-up has begun; while it is set, a clean-up request from another
  // thread returns rather than ending the process itself.
  bool cleanUpInProgress = false;
  // Makes every clean-up after the first return at once, including one reached from inside the
  // exit routine.
  bool cleanedUp = false;
  // True only when OleInitialize succeeded, so OleUninitialize is called only to pair with it.
  bool oleInitialised = false;
  // Stays 0 until InitialiseFrame, and while it is 0, clean-up runs directly on whatever thread
  // asks for it.
  DWORD mainThreadId = 0;
  void (*exitRoutine)() = nullptr;
  HWND frameWindow = nullptr;
  // Must be set before the start routine runs, since InitialiseFrame reads it without a check.
  const ProgramHeader* header = nullptr;
};

ApplicationFrame app;

// Each library receives FrameNotify with the code, so it can call back into the frame; libraries
// without a notify routine are skipped.
void NotifyComponentLibraries(int code) {
  for (std::uint32_t i = 0; i < ComponentLibraryCount(); ++i)
    if (ComponentLibraryAt(i)->notify != nullptr) ComponentLibraryAt(i)->notify(code, FrameNotify);
}

// --- memory on the process heap -------------------------------------------------

void* HeapAllocate(std::size_t size) { return HeapAlloc(app.heap, 0, size); }
void* HeapReallocate(void* block, std::size_t size) { return HeapReAlloc(app.heap, 0, block, size); }
void HeapRelease(void* block) { HeapFree(app.heap, 0, block); }

// --- the error report -----------------------------------------------------------

[[noreturn]] void ShowErrorBoxAndExit(const char* message, int code) {
  // Events are blocked before the box appears, because the box's own message loop would otherwise
  // dispatch messages that could run handlers.
  BlockEvents();
  std::wstring text = WideFromGbk(BuildErrorBoxText(message, code));
  MessageBoxW(nullptr, text.c_str(), WideFromGbk(kErrorTitle).c_str(), MB_OK | MB_ICONSTOP);
  app.exitRoutine = nullptr;  // a failed run never runs the program's exit routine
  // The exit code -1 reaches ExitProcess as a UINT, that is 0xFFFFFFFF.
  ExitProgram(-1);
}

// --- the hidden frame window ----------------------------------------------------

LRESULT CALLBACK FrameWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CleanUpFrame sends this message from another thread with the exit code in wParam; SendMessageW
  // runs the procedure on the window's own thread, so clean-up happens on the main thread.
  if (message == kExitRequestMessage) {
    // Another thread asked to end the program: clean up here, on the main thread.
    CleanUpFrame(static_cast<int>(wParam));
    ExitProcess(static_cast<UINT>(wParam));
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The class name string lives until both RegisterClassW and CreateWindowExW have used it.
void CreateFrameWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = FrameWindowProcedure;
  windowClass.hInstance = app.instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  std::wstring className = WideFromGbk(kFrameWindowClass);
  windowClass.lpszClassName = className.c_str();
  RegisterClassW(&windowClass);
  // A zero-sized tool popup that is never shown; it serves as the hidden owner of windows and as
  // the target of exit requests from other threads.
  app.frameWindow = CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, app.instance, nullptr);
}

// --- start-up -------------------------------------------------------------------

// The path is read wide, so a folder name outside the system's code page survives; the
// directory is made current from that wide form.
std::wstring ProgramDirectory() {
  // The buffer has one more slot than GetModuleFileNameW may fill, so the path stays terminated.
  // For C:\Apps\demo.exe the result is C:\Apps; a path without a backslash gives an empty string.
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring modulePath = path;
  std::size_t backslash = modulePath.rfind(L'\\');
  return backslash == std::wstring::npos ? L"" : modulePath.substr(0, backslash);
}

void InitialiseFrame() {
  app.heap = GetProcessHeap();
  // The heap routines are installed first, and the error reporter second, so that every later step
  // that allocates or fails goes through them.
  UseMemoryHeap({HeapAllocate, HeapReallocate, HeapRelease});
  SetRuntimeErrorReporter(ShowErrorBoxAndExit);
  // Configuration word 0 says whether windows open in their stored start positions.
  UseStoredStartPositions(app.header->configuration[0] != 0 ? StoredStartPosition : nullptr);
  // The guard keeps a second initialisation from calling OleInitialize again.
  if (!app.oleInitialised) app.oleInitialised = SUCCEEDED(OleInitialize(nullptr));
  // Relative paths of the program are relative to its own folder.
  SetCurrentDirectoryW(ProgramDirectory().c_str());
  CreateFrameWindow();
  SetHiddenOwnerWindow(app.frameWindow);
  // From here on, CleanUpFrame tells the main thread apart from the others.
  app.mainThreadId = GetCurrentThreadId();
  if (app.header->constantDataLength != 0)
    RegisterConstantDataBlock(app.header->constantData, app.header->constantDataLength);
  if (app.header->dllCommandCount != 0)
    InitialiseDllCommands(app.header->dllCommandCount, app.header->dllLibraryNames,
                          app.header->dllFunctionNames);
  UseComponentLibraries(app.header->componentLibraries, app.header->componentLibraryCount);
  NotifyComponentLibraries(kLibraryStarting);
  // Descriptions are read last, after component libraries and DLL commands; a failure ends the run
  // through the error box installed above.
  if (!ReadWindowDescriptions(app.header->windowDescription, app.header->windowDescriptionLength,
                              app.header->codeBase, app.header->handlerSlotCount))
    ReportRuntimeErrorMessage(kDescriptionUnreadable);
}

void LoadStartWindow(std::uint32_t windowId) {
  // A missing record and a failed load give the same message, and the report does not return once
  // the error box reporter is installed.
  if (FindStoredWindow(windowId) == nullptr || !LoadWindow(windowId, nullptr, false))
    ReportRuntimeErrorMessage(kStartWindowFailed);
}

// Only two services do anything; every other number, and both handled ones, answer 0.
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

// Aggregate initialisation fills FrameEntryTable's fields in declaration order, so the order here
// must match that declaration; CallCommand fills two consecutive slots.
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

void CleanUpFrame(int exitCode) {
  BlockEvents();
  // On a thread other than the main one, the exit is passed to the frame window. If no main-thread
  // clean-up has started, for example because the window is already gone, this thread ends the
  // process without cleaning up.
  if (GetCurrentThreadId() != app.mainThreadId && app.mainThreadId != 0) {
    if (IsWindow(app.frameWindow)) SendMessageW(app.frameWindow, kExitRequestMessage, static_cast<WPARAM>(exitCode), 0);
    if (!app.cleanUpInProgress) ExitProcess(static_cast<UINT>(exitCode));
    return;
  }
  // The flags are set before anything else, so re-entrant calls made by the steps below return at
  // once.
  if (app.cleanedUp) return;
  app.cleanedUp = true;
  app.cleanUpInProgress = true;
  // The window store is cleared before the program's exit routine runs, and both happen before the
  // libraries are told that they are ending.
  ClearWindowStore();
  if (app.exitRoutine != nullptr) {
    void (*exitRoutine)() = app.exitRoutine;
    // The routine is cleared before the call, so it runs at most once.
    app.exitRoutine = nullptr;
    exitRoutine();
  }
  NotifyComponentLibraries(kLibraryEnding);
  // After the ending notification, the library list is emptied so that no later step notifies
  // them.
  UseComponentLibraries(nullptr, 0);
  FreeDllCommandLibraries();
  if (app.frameWindow != nullptr) DestroyWindow(app.frameWindow);
  app.frameWindow = nullptr;
  CloseAllRegisteredFiles();
  if (app.oleInitialised) OleUninitialize();
  app.oleInitialised = false;
}

void ExitProgram(int exitCode) {
  CleanUpFrame(exitCode);
  // Reached after a cross-thread handover that returned, or after a second clean-up request that
  // returned early, so the process ends either way.
  ExitProcess(static_cast<UINT>(exitCode));
}

// What first and second mean depends on the request: ids, pointers, a size, a handle or a flag.
// Unknown codes answer 0.
std::intptr_t FrameNotify(int request, std::intptr_t first, std::intptr_t second) {
  switch (request) {
    case kRequestBlockEvents:
    case kRequestUnblockEvents:
      // Both go through the variants that first dispatch waiting messages, so handlers may run
      // during this request.
      request == kRequestBlockEvents ? BlockEventsAfterWaitingMessages() : UnblockEventsAfterWaitingMessages();
      return 0;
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
    case kRequestRegisterFile:
      // The registry hands out the numbers itself, so the request answers the new number
      // (0 for no file or a kind that is none: -1 is what "not open" reads as).
      if (static_cast<FileHandle>(first) == kNoFileHandle || second < 1 || second > INT_MAX) return 0;
      return RegisterOpenFile(static_cast<FileHandle>(first), static_cast<int>(second));
    case kRequestUnregisterFile:
      // The file goes back to whoever registered it, who closes it.
      return UnregisterFileNumber(static_cast<int>(first)) != kNoFileHandle ? 1 : 0;
    case kRequestEventSource:
      return GetEventSource(reinterpret_cast<std::uint32_t*>(first)) ? 1 : 0;
    case kRequestAllocate:
      // A nonzero second selects the unchecked allocation.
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
      // The program ends with first as its exit code; ExitProgram does not return.
      ExitProgram(static_cast<int>(first));
    default:
      return 0;
  }
}

int RunApplicationFrame(HINSTANCE instance, const ProgramHeader& header, ProgramStartRoutine start) {
  app.instance = instance;
  app.header = &header;
  // The start routine must call the initialisation service before anything else uses the frame's
  // state.
  start();
  // The start routine returns only after the loop has ended: the exit-instance step follows.
  CleanUpFrame(0);
  // The process's exit code comes from ExitProgram when the program ends itself; this 0 is
  // returned only after clean-up on a normal return.
  return 0;
}
