/*
 * Drawing goes into a memory bitmap covering one area and reaches the target in a single BitBlt
 * when the canvas is destroyed; OffscreenPaint sets one up over the client area between BeginPaint
 * and EndPaint.
 */
#include "app/offscreen_paint.h"

OffscreenCanvas::OffscreenCanvas(HDC target, const RECT& area) : target_(target), area_(area), memory_(target) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (memory_.get() == nullptr || width <= 0 || height <= 0) return;
  bitmap_.reset(CreateCompatibleBitmap(target, width, height));
  if (bitmap_ == nullptr) return;
  previousBitmap_ = SelectObject(memory_.get(), bitmap_.get());
  // Moving the memory DC's origin to the area's corner lets callers draw in target coordinates:
  // with area.left 10, x 10 lands in bitmap column 0.
  SetWindowOrgEx(memory_.get(), area.left, area.top, nullptr);
}

OffscreenCanvas::~OffscreenCanvas() {
  if (bitmap_ == nullptr) return;
  BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, memory_.get(),
         area_.left, area_.top, SRCCOPY);
  SelectObject(memory_.get(), previousBitmap_);
}

OffscreenPaint::OffscreenPaint(HWND window) : window_(window), paint_(), client_() {
  BeginPaint(window, &paint_);
  GetClientRect(window, &client_);
  canvas_ = std::make_unique<OffscreenCanvas>(paint_.hdc, client_);
}

OffscreenPaint::~OffscreenPaint() {
  // The canvas must copy its bitmap before EndPaint releases the paint DC it draws onto.
  canvas_.reset();
  EndPaint(window_, &paint_);
}
