#pragma once
// Where description units meet a window's pixels: each top-level window records the DPI
// it is laid out for, and its controls go by it.
#include <windows.h>

#include "base/display_scale.h"

// The DPI the top-level window of `window` is laid out for: the one recorded for it,
// else the system's DPI for that window (96 for a program the system scales itself).
DisplayScale ScaleOf(HWND window);
// The system's DPI for a window, whatever was recorded.
DisplayScale SystemScaleOf(HWND window);
// Records the DPI a top-level window is laid out for; ForgetScale before it goes.
void RecordScale(HWND topLevel, DisplayScale scale);
void ForgetScale(HWND topLevel);

// The system's default GUI font as it is at 96 DPI, else the message font at the
// scale's DPI. Kept for the run, one per DPI; never deleted by callers.
HFONT DefaultFontFor(DisplayScale scale);
