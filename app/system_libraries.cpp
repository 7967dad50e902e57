/*
 * Loads the named library and resolves the function in it, answering null when either step fails.
 */
#include "app/system_libraries.h"

#include "commands/dll_commands.h"

FARPROC SystemLibraryFunction(SystemFunctionName function) {
  HMODULE module = LoadSystemLibrary(function.library);
  return module != nullptr ? GetProcAddress(module, function.name) : nullptr;
}
