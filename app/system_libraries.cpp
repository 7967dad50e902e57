#include "app/system_libraries.h"

#include <string>

FARPROC SystemLibraryFunction(const wchar_t* library, const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  path += library;
  // Loaded for the rest of the run, as a linked library would be.
  HMODULE module = LoadLibraryW(path.c_str());
  return module != nullptr ? GetProcAddress(module, name) : nullptr;
}
