#include "base/text_conversion.h"

#include <windows.h>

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

std::string GbkFromWideMarkingLosses(const wchar_t* text) {
  std::string gbk;
  if (GbkFromWideExactly(text, &gbk)) return gbk;
  for (const wchar_t* at = text; *at != L'\0';) {
    // A surrogate pair is one character.
    const std::size_t units = IS_HIGH_SURROGATE(at[0]) && IS_LOW_SURROGATE(at[1]) ? 2 : 1;
    const std::wstring character(at, units);
    std::string bytes;
    gbk += GbkFromWideExactly(character.c_str(), &bytes) ? bytes : std::string("?");
    at += units;
  }
  return gbk;
}
