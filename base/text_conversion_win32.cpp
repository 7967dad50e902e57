#include "base/text_conversion.h"

#include <windows.h>

#include <vector>

namespace {
constexpr UINT kGbkCodePage = 936;
}

std::wstring WideFromGbk(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  int length = MultiByteToWideChar(kGbkCodePage, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(kGbkCodePage, 0, text, -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

std::wstring WideFromGbk(const std::string& text) { return WideFromGbk(text.c_str()); }

std::string GbkFromWide(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  int length = WideCharToMultiByte(kGbkCodePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kGbkCodePage, 0, text, -1, &bytes[0], length, nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(length - 1));
  return bytes;
}

bool GbkFromWideExactly(const wchar_t* text, std::string* gbk) {
  gbk->clear();
  if (text == nullptr || *text == L'\0') return true;
  BOOL usedDefault = FALSE;
  int length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, text, -1, &bytes[0], length, nullptr, &usedDefault);
  bytes.resize(static_cast<std::size_t>(length - 1));
  // The way back must give the same characters.
  if (usedDefault || WideFromGbk(bytes) != text) return false;
  *gbk = bytes;
  return true;
}

std::string GbkPathFromWide(const wchar_t* path) {
  std::string gbk;
  if (GbkFromWideExactly(path, &gbk)) return gbk;
  DWORD length = GetShortPathNameW(path, nullptr, 0);
  if (length == 0) return std::string();
  std::vector<wchar_t> shortPath(length + 1, L'\0');
  if (GetShortPathNameW(path, shortPath.data(), length + 1) == 0) return std::string();
  return GbkFromWideExactly(shortPath.data(), &gbk) ? gbk : std::string();
}
