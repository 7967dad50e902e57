#pragma once
// Custom painting draws off-screen and is copied over in one piece, with no erase first.
#include <windows.h>

#include <memory>

#include "app/gdi_handles.h"

// Drawing that lands on `target` in one copy: callers draw on dc() in the target's own
// coordinates, and the area is copied over when the canvas goes.
class OffscreenCanvas {
 public:
  OffscreenCanvas(HDC target, const RECT& area);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;
  // Null when no off-screen bitmap could be had: callers then draw on the target itself.
  HDC dc() const { return bitmap_ != nullptr ? memory_.get() : target_; }

 private:
  HDC target_;
  RECT area_;
  MemoryDc memory_;
  OwnedBitmap bitmap_;
  HGDIOBJ previousBitmap_ = nullptr;
};

// A whole WM_PAINT drawn off-screen over the client area; nothing is erased first.
class OffscreenPaint {
 public:
  explicit OffscreenPaint(HWND window);
  ~OffscreenPaint();
  OffscreenPaint(const OffscreenPaint&) = delete;
  OffscreenPaint& operator=(const OffscreenPaint&) = delete;
  HDC dc() const { return canvas_->dc(); }
  const RECT& client() const { return client_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  RECT client_;
  std::unique_ptr<OffscreenCanvas> canvas_;
};
