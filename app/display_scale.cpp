#include "app/display_scale.h"

#include <map>

namespace {

constexpr wchar_t kScaleProperty[] = L"Jichuan.Dpi";

// Present from Windows 10 1607 on; looked up so the program still starts on Windows 7.
template <typename Routine>
Routine User32Routine(const char* name) {
  return reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDescriptionDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDescriptionDpi;
}

}  // namespace

DisplayScale SystemScaleOf(HWND window) {
  static const auto dpiForWindow = User32Routine<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (dpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = dpiForWindow(window);
    if (dpi != 0) return {static_cast<int>(dpi)};
  }
  // Before Windows 10 a program is system aware at best: the screen's DPI is its own.
  return {ScreenDpi()};
}

DisplayScale ScaleOf(HWND window) {
  HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
  if (root == nullptr) root = window;
  if (root != nullptr) {
    const auto recorded = reinterpret_cast<INT_PTR>(GetPropW(root, kScaleProperty));
    if (recorded > 0) return {static_cast<int>(recorded)};
  }
  return SystemScaleOf(root);
}

void RecordScale(HWND topLevel, DisplayScale scale) {
  SetPropW(topLevel, kScaleProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(scale.dpi)));
}

void ForgetScale(HWND topLevel) { RemovePropW(topLevel, kScaleProperty); }

HFONT DefaultFontFor(DisplayScale scale) {
  // At 96 DPI the stock font, exactly as the windows always had it.
  if (scale.IsUnscaled()) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  static std::map<int, HFONT> fonts;
  if (auto found = fonts.find(scale.dpi); found != fonts.end()) return found->second;
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  static const auto forDpi = User32Routine<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
  bool found = forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, scale.dpi);
  if (!found && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // The system's metrics are at the screen's DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, scale.dpi, ScreenDpi());
    found = true;
  }
  HFONT font = found ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
  if (font == nullptr) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts[scale.dpi] = font;
  return font;
}
