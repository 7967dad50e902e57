/*
 * Hands a window its shape region and measures bitmaps; a region the system refuses stays owned
 * here and is deleted on return.
 */
#include "app/gdi_handles.h"

bool GiveWindowRegion(HWND window, OwnedRegion region) {
  if (SetWindowRgn(window, region.get(), TRUE) == 0) return false;
  region.release();
  return true;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return {0, 0};
  // A negative height, as in a top-down bitmap, is reported as positive, so a height of -48 reads
  // as 48.
  return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}
