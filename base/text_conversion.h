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
// Exactly, character by character: one with no code page 936 form becomes '?', never a
// best-fit look-alike (a superscript two as a digit two), so typed text is read as typed.
std::string GbkFromWideMarkingLosses(const wchar_t* text);
