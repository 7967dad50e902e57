/*
 * Sets a window's border from a style number 0 to 5 by rewriting its edge extended styles and its
 * thin-border style. It also answers control-colour requests by setting colours on the device
 * context and handing out a cached solid background brush.
 */
#include "app/borders.h"

#include <algorithm>

#include "app/fonts_and_colours.h"

void ApplyBorderStyle(HWND window, int border) {
  constexpr LONG_PTR kEdges = WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE;
  // Indexed by border style: extended styles, then whether the thin border is added.
  static const struct {
    LONG_PTR extendedStyle;
    bool thinBorder;
  } kBorders[] = {
      {0, false},                                        // 0 none
      {WS_EX_CLIENTEDGE, false},                         // 1 sunken
      {WS_EX_DLGMODALFRAME, false},                      // 2 raised
      {WS_EX_STATICEDGE, false},                         // 3 shallow sunken
      {WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, false},  // 4 frame
      {0, true},                                         // 5 single line
  };
  // Out-of-range styles are clamped to the table's ends: -3 gives 0 (none), 9 gives 5 (single
  // line).
  const auto& chosen = kBorders[std::min(std::max(border, 0), 5)];
  LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // Only the three edge bits are cleared before the chosen ones go in, so the window's other
  // extended styles remain.
  SetWindowLongPtrW(window, GWL_EXSTYLE, (extended & ~kEdges) | chosen.extendedStyle);
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_BORDER)) | (chosen.thinBorder ? WS_BORDER : 0));
  // Changed frame styles take effect only once SWP_FRAMECHANGED makes the system recompute and
  // redraw the frame; position, size and z-order stay.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBRUSH ColourRequestAnswer::Answer(HDC dc, std::uint32_t textColour, std::uint32_t backColour) {
  const COLORREF back = ColourOrSystem(backColour, COLOR_BTNFACE);
  SetTextColor(dc, ColourOrSystem(textColour, COLOR_WINDOWTEXT));
  SetBkColor(dc, back);
  // The brush starts null, so the first request creates it. Later requests reuse it until the
  // background differs, and the returned brush stays owned by this object.
  if (brush_ == nullptr || brushColour_ != back) {
    brush_.reset(CreateSolidBrush(back));
    brushColour_ = back;
  }
  return brush_.get();
}
