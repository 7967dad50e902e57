#include "app/message_loop.h"

#include <windows.h>

#include "app/type_lookup.h"
#include "app/window_store.h"

namespace {

// The system timer message that blinks the caret (WM_SYSTIMER, not in the headers).
constexpr UINT kCaretBlinkTimerMessage = 0x0118;

int eventsBlocked = 0;
bool messageLoopStarted = false;
std::uint32_t modalWindowId = 0;  // the window a modal loop waits for, or 0

// Every message restarts idle work except a mouse move to the same point, a paint and
// the caret-blink timer.
bool RestartsIdle(const MSG& message, POINT& lastMousePoint) {
  if (message.message == WM_MOUSEMOVE) {
    POINT point = {LOWORD(message.lParam), HIWORD(message.lParam)};
    bool same = point.x == lastMousePoint.x && point.y == lastMousePoint.y;
    lastMousePoint = point;
    return !same;
  }
  return message.message != WM_PAINT && message.message != kCaretBlinkTimerMessage;
}

// The frame's idle routine; the program's windows ask for no idle time of their own.
bool OnIdle(long) { return false; }

// The window type of the loaded window a message is for sees it first.
bool PreTranslateByWindowType(MSG& message) {
  if (message.hwnd == nullptr) return false;
  HWND top = GetAncestor(message.hwnd, GA_ROOT);
  for (std::uint32_t windowId : LoadedWindowIds()) {
    if (LiveWindowOf(windowId, 0) != top) continue;
    // The window's menu shortcuts come before its own keys.
    const LoadedWindow* loaded = FindLoadedWindow(windowId);
    if (loaded != nullptr && loaded->accelerators != nullptr && TranslateAcceleratorW(top, loaded->accelerators, &message))
      return true;
    const WindowRecord* record = FindStoredWindow(windowId);
    const TypeDescriptor* type = FindTypeDescriptor(record->units[0].typeId);
    auto preTranslate = reinterpret_cast<PreTranslateRoutine>(
        type != nullptr && type->interfaceRoutine != nullptr ? type->interfaceRoutine(kOperationPreTranslate) : nullptr);
    return preTranslate != nullptr && preTranslate(top, message);
  }
  return false;
}

// In modal mode the loop also returns when the modal window is gone, and leaves a
// waiting quit message for the outer loop.
void RunLoop(bool modal) {
  POINT lastMousePoint = {-1, -1};
  bool idleAllowed = true;
  long idleCount = 0;
  MSG message;
  for (;;) {
    while (idleAllowed && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idleAllowed = false;
    do {
      if (modal) {
        if (modalWindowId == 0) return;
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

void DeliverWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
    if (!GetMessageW(&message, nullptr, 0, 0)) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

void RunMessageLoop() {
  messageLoopStarted = true;
  if (!AnyLoadedWindowAlive()) return;
  RunLoop(false);
}

void RunModalLoop(std::uint32_t windowId) {
  std::uint32_t saved = modalWindowId;
  modalWindowId = windowId;
  RunLoop(true);
  modalWindowId = saved;
}

void OnModalWindowGone(std::uint32_t windowId) {
  if (modalWindowId == windowId) modalWindowId = 0;
}

void OnTopLevelWindowDestroyed() {
  if (messageLoopStarted && !AnyLoadedWindowAlive()) PostQuitMessage(0);
}

void BlockEvents() { ++eventsBlocked; }
void UnblockEvents() {
  if (eventsBlocked > 0) --eventsBlocked;
}
bool EventsBlocked() { return eventsBlocked > 0; }

void BlockEventsAfterWaitingMessages() {
  DeliverWaitingMessages();
  BlockEvents();
}

void UnblockEventsAfterWaitingMessages() {
  DeliverWaitingMessages();
  UnblockEvents();
}
