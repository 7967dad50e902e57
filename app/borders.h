#pragma once
// Borders and colour requests of the system controls the edit box and list box are made of.
#include <windows.h>

#include <cstdint>

#include "app/gdi_handles.h"

// Border styles of the edit box and the list box: 0 none, 1 sunken, 2 raised,
// 3 shallow sunken, 4 frame, 5 single line.
void ApplyBorderStyle(HWND window, int border);

// The answer to a control-colour request: text and background colour and a solid brush
// of the background, re-created when the colour changes.
class ColourRequestAnswer {
 public:
  HBRUSH Answer(HDC dc, std::uint32_t textColour, std::uint32_t backColour);

 private:
  OwnedBrush brush_;
  COLORREF brushColour_ = 0;
};
