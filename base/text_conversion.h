#pragma once
// The program's texts are code page 936 bytes; the system gets UTF-16, converted
// explicitly so that Chinese shows correctly whatever the system's own code page is.
// The command line speaks UTF-8: the two conversions with it are here as well, one file
// per system (Win32 code pages on Windows, iconv elsewhere).
#include <string>

// Strict: false for bytes that are not UTF-8 and for characters code page 936 lacks.
bool GbkFromUtf8(const std::string& utf8, std::string* gbk);
// Never fails: a byte that starts no GBK character comes out as U+FFFD.
std::string Utf8FromGbk(const std::string& gbk);

#ifdef _WIN32
std::wstring WideFromGbk(const char* text);
std::wstring WideFromGbk(const std::string& text);
std::string GbkFromWide(const wchar_t* text);
// Without best-fit look-alikes: false when a character has no code page 936 form, so that
// a path never turns into another file's name.
bool GbkFromWideExactly(const wchar_t* text, std::string* gbk);
// Strict both ways: false for bytes that are not UTF-8, or for a lone surrogate.
bool WideFromUtf8(const std::string& utf8, std::wstring* wide);
bool Utf8FromWide(const std::wstring& wide, std::string* utf8);
// Exactly, character by character: one with no code page 936 form becomes '?', never a
// best-fit look-alike (a superscript two as a digit two), so typed text is read as typed.
std::string GbkFromWideMarkingLosses(const wchar_t* text);
#endif
