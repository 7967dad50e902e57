// The yardstick for the editor's start-up: the least a Win32 program can do to show one
// 579 x 475 window with the main window's 1024 x 768 JPEG stretched over its client area,
// decoded by the same library at the first paint.
#include <windows.h>

#include <vector>

#include "decoders/jpeg_decode.h"

namespace {

// Shows one centred, fixed-size captioned window and runs its message loop. At the first paint the
// resource picture is decoded into an image kept in this file's state; every paint stretches that
// image over the client area. The background erase is skipped because the paint covers the whole
// client area.
BgrImage background;
// Stays false after a failed decode, so each later paint tries again.
bool decoded = false;

ByteSpan PictureResource() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
  // A missing or unloadable resource gives an empty span.
  if (loaded == nullptr) return {};
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(nullptr, resource)};
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!decoded) decoded = DecodeJpegToBgr(PictureResource(), background);
  RECT client;
  GetClientRect(window, &client);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = background.width;
  // A negative height marks the rows as top down, the order the image holds them in.
  info.bmiHeader.biHeight = -background.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // COLORONCOLOR drops or repeats rows and columns instead of blending them.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, background.width, background.height,
                background.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window, &paint);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Reporting the erase as done avoids filling the window with the class background before the
    // picture covers it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.lpszClassName = L"MinimalWindow";
  RegisterClassW(&windowClass);
  const int width = 579, height = 475;
  HWND window = CreateWindowExW(0, L"MinimalWindow", L"minimal", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                                width, height, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  // GetMessageW returns 0 on quit and -1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
