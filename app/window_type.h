#pragma once
// The window type (type id 0x00010001): every top-level window of the program is made
// from its description's own unit by this type.
#include <windows.h>

#include "app/type_interface.h"

// Its interface routine answers operation 9 too: the keys a window takes before its
// controls (Tab and Shift+Tab, Esc, Enter, F1) and the drag by the client area.
extern const TypeDescriptor kWindowType;

// The StartPosition a window's stored block holds (the loader's StoredStartPositionRoutine).
int StoredStartPosition(ByteSpan windowBlock);

// The frame's hidden window, which owns windows that must have no task-bar button of
// their own (modal loads and `TaskbarButton` 0). The frame hands it over at start.
void SetHiddenOwnerWindow(HWND window);
