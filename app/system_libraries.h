#pragma once
// Functions of the system's libraries that only some runs call (the file and font dialogs,
// sounds, the tooltip control), loaded on first use. Linked directly, every start would
// load and initialise them: under Wine about 40 ms of a 0.6 s start.
#include <windows.h>

// The function, or null when the library or the function is missing. Only the system
// folder is searched: never the program's folder or the current one.
FARPROC SystemLibraryFunction(const wchar_t* library, const char* name);

template <typename Function>
Function* SystemFunction(const wchar_t* library, const char* name) {
  // Through the generic function pointer, which converts to any function pointer type.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(SystemLibraryFunction(library, name)));
}
