#pragma once
// The program's texts are code page 936 bytes; the system gets UTF-16, converted
// explicitly so that Chinese shows correctly whatever the system's own code page is.
#include <string>

std::wstring WideFromGbk(const char* text);
std::wstring WideFromGbk(const std::string& text);
std::string GbkFromWide(const wchar_t* text);
// Without best-fit look-alikes: false when a character has no code page 936 form, so that
// a path never turns into another file's name.
bool GbkFromWideExactly(const wchar_t* text, std::string* gbk);
// A path for the program's texts: as it is when code page 936 can say it, else by its short
// (8.3) form when it has one; empty when neither can be said, so that no look-alike opens.
std::string GbkPathFromWide(const wchar_t* path);
