#pragma once
// The program's texts are code page 936 bytes; the system gets UTF-16, converted
// explicitly so that Chinese shows correctly whatever the system's own code page is.
#include <string>

std::wstring WideFromGbk(const char* text);
std::wstring WideFromGbk(const std::string& text);
std::string GbkFromWide(const wchar_t* text);
