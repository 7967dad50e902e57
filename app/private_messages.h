#pragma once
// The frame's private window messages, all of them: each id with its name and use.
#include <windows.h>

// Sent by the loader to a window once all its units exist: the window marks itself
// loaded and lays out its client area.
constexpr UINT kWindowLoadedMessage = WM_APP + 0x04;
// Posted by `Destroy`: the window closes when the message loop reaches it.
constexpr UINT kCloseRequestMessage = WM_APP + 0x65;
// Sent by the loader to every unit, last to first, once all exist.
constexpr UINT kUnitsCreatedMessage = WM_APP + 0x6F;
// Sent by the loader to every unit, last to first, once the window is shown.
constexpr UINT kFocusRestoreMessage = WM_APP + 0x76;
// Sent by a window to each of its units when its DPI has changed (the new one in wParam):
// the unit makes its fonts, pictures and spacing anew at that DPI.
constexpr UINT kScaleChangedMessage = WM_APP + 0x90;
// Sent to the frame's hidden window from another thread: end the program with the exit
// code in the first parameter.
constexpr UINT kExitRequestMessage = WM_APP + 0x3E7;
// Notifications the window type hands back to the control that caused them
// (WM_COMMAND, WM_DRAWITEM, WM_CTLCOLOR..., WM_NOTIFY) arrive at this offset plus the
// system's message, so a control handles its own notifications.
constexpr UINT kReflectedMessageBase = WM_USER + 0x1C00;
