/*
 * Converts between code page 936, UTF-16 and UTF-8 through MultiByteToWideChar and
 * WideCharToMultiByte, each conversion sizing its output with one call and filling it with a
 * second. The exact conversions add the no-best-fit and invalid-character flags and check the
 * result again; GBK to UTF-8 goes one character at a time, so a bad byte becomes U+FFFD instead of
 * failing the text, and UTF-8 to GBK passes through UTF-16 and the exact check.
 */
#include "base/text_conversion.h"

#include <windows.h>

namespace {

constexpr UINT kGbkCodePage = 936;

// Empty for bytes that are no code page 936 character.
std::wstring WideFromGbkStrictly(const std::string& text) {
  int size = static_cast<int>(text.size());
  // An explicit length counts no terminator, so the result has no trailing NUL; invalid bytes make
  // the call return 0.
  int length = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length) != length) return {};
  return wide;
}

}  // namespace

std::wstring WideFromGbk(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  // With length -1 the count includes the terminator: "AB" gives 3, and the resize drops it to 2.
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
  // usedDefault turns true when any character has no code page 936 form, which fails the whole
  // text.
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

bool WideFromUtf8(const std::string& utf8, std::wstring* wide) {
  wide->clear();
  // An empty text succeeds at once with empty output.
  if (utf8.empty()) return true;
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<std::size_t>(length));
  // Succeeds only when the second call writes exactly the count the first one reported.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &(*wide)[0], length) == length;
}

bool Utf8FromWide(const std::wstring& wide, std::string* utf8) {
  utf8->clear();
  if (wide.empty()) return true;
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  utf8->resize(static_cast<std::size_t>(length));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, &(*utf8)[0], length, nullptr,
                             nullptr) == length;
}

bool GbkFromUtf8(const std::string& utf8, std::string* gbk) {
  std::wstring wide;
  // A NUL would end the text early on its way through the system.
  if (!WideFromUtf8(utf8, &wide) || wide.find(L'\0') != std::wstring::npos) return false;
  return GbkFromWideExactly(wide.c_str(), gbk);
}

std::string Utf8FromGbk(const std::string& gbk) {
  std::string utf8;
  for (std::size_t at = 0; at < gbk.size();) {
    auto byte = static_cast<unsigned char>(gbk[at]);
    // A high byte with a byte after it is tried as a two-byte character; a high last byte is tried
    // alone.
    std::size_t length = byte >= 0x80 && at + 1 < gbk.size() ? 2 : 1;
    std::string character;
    if (byte < 0x80) {
      utf8 += gbk[at];
    } else if (Utf8FromWide(WideFromGbkStrictly(gbk.substr(at, length)), &character) && !character.empty()) {
      utf8 += character;
    } else if (length == 2 && Utf8FromWide(WideFromGbkStrictly(gbk.substr(at, 1)), &character) && !character.empty()) {
      utf8 += character;  // a single-byte character (0x80) followed by another
      length = 1;
    } else {
      // The replacement character's UTF-8 bytes; advancing one byte gives the next byte its own
      // try.
      utf8 += "\xEF\xBF\xBD";
      length = 1;
    }
    at += length;
  }
  return utf8;
}

std::string GbkFromWideMarkingLosses(const wchar_t* text) {
  std::string gbk;
  if (GbkFromWideExactly(text, &gbk)) return gbk;
  // Reached only when the whole text failed, so the text is not null or empty here.
  for (const wchar_t* at = text; *at != L'\0';) {
    // A surrogate pair is one character.
    const std::size_t units = IS_HIGH_SURROGATE(at[0]) && IS_LOW_SURROGATE(at[1]) ? 2 : 1;
    const std::wstring character(at, units);
    std::string bytes;
    // Each character with no code page 936 form becomes a single '?'.
    gbk += GbkFromWideExactly(character.c_str(), &bytes) ? bytes : std::string("?");
    at += units;
  }
  return gbk;
}
