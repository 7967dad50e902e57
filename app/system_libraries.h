#pragma once
// Functions of the system's libraries that only some runs call (the file and font dialogs,
// sounds, the tooltip control), loaded on first use. Linked directly, every start would
// load and initialise them: under Wine about 40 ms of a 0.6 s start.
#include <windows.h>

struct SystemFunctionName {
  const wchar_t* library;
  const char* name;
};

constexpr SystemFunctionName kPlaySoundWide = {L"winmm.dll", "PlaySoundW"};
constexpr SystemFunctionName kPlaySoundNarrow = {L"winmm.dll", "PlaySoundA"};
constexpr SystemFunctionName kOpenFileDialog = {L"comdlg32.dll", "GetOpenFileNameW"};
constexpr SystemFunctionName kSaveFileDialog = {L"comdlg32.dll", "GetSaveFileNameW"};
constexpr SystemFunctionName kFontDialog = {L"comdlg32.dll", "ChooseFontW"};
constexpr SystemFunctionName kInitialiseCommonControls = {L"comctl32.dll", "InitCommonControlsEx"};
// Asked for only by screen readers and other assistive tools.
constexpr SystemFunctionName kCreateStandardAccessible = {L"oleacc.dll", "CreateStdAccessibleObject"};
constexpr SystemFunctionName kAnswerWithObject = {L"oleacc.dll", "LresultFromObject"};
constexpr SystemFunctionName kAllocateSystemText = {L"oleaut32.dll", "SysAllocStringLen"};
// Every one of them, for whoever checks that they are all there.
constexpr SystemFunctionName kFunctionsLoadedOnFirstUse[] = {
    kPlaySoundWide,    kPlaySoundNarrow,          kOpenFileDialog,   kSaveFileDialog,
    kFontDialog,       kInitialiseCommonControls, kCreateStandardAccessible, kAnswerWithObject,
    kAllocateSystemText};

// The function, or null when the library or the function is missing. The library and its
// own imports come from the system folder only: never from the program's folder or the
// current one. A library stays loaded for the rest of the run, as a linked one would.
FARPROC SystemLibraryFunction(SystemFunctionName function);

template <typename Function>
Function* SystemFunction(SystemFunctionName function) {
  // Through the generic function pointer, which converts to any function pointer type.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(SystemLibraryFunction(function)));
}
