/*
 * Keeps one table of library and function names and resolves each entry to a function address the
 * first time it is asked for. InitialiseDllCommands fills the shared dllCommands vector.
 * ResolveDllCommand loads the library through Resolve and FindFunction and caches both the handle
 * and the address. FreeDllCommandLibraries releases the handles but keeps the names. A name that
 * cannot be resolved goes to ReportNotFound, whose message names the library and the function.
 */
#include "commands/dll_commands.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_conversion.h"

namespace {

// Searched in this order for an entry without a library name.
const wchar_t* const kDefaultLibraries[] = {L"Kernel32.dll", L"Gdi32.dll", L"User32.dll",
                                            L"Advapi32.dll", L"Mpr.dll",   L"Shell32.dll"};

// "无法找到指定DLL库文件中的输出命令“" ... "”"
constexpr char kFunctionNotFound[] =
    "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
    "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0";
// "无法找到指定DLL库文件“" ... "”中的输出命令“" ... "”"
constexpr char kLibraryFunctionNotFound[] =
    "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
    "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0";
constexpr char kInTheLibrary[] = "\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0";
constexpr char kClosingQuote[] = "\xA1\xB1";

// address stays null until the entry resolves; library is the handle to free and is set together
// with address.
struct DllCommand {
  const char* libraryName;
  const char* functionName;
  void* address;
  HMODULE library;
};

std::vector<DllCommand> dllCommands;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// A function name, or "#n" for ordinal n (its low 16 bits).
void* FindFunction(HMODULE library, const char* functionName) {
  // "#12" asks for ordinal 12; strtoul reads the digits and only the low 16 bits are kept, so
  // "#70000" becomes ordinal 4464.
  if (library == nullptr || IsEmpty(functionName)) return nullptr;
  if (functionName[0] == '#') {
    auto ordinal = static_cast<WORD>(std::strtoul(functionName + 1, nullptr, 10));
    return reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)));
  }
  return reinterpret_cast<void*>(GetProcAddress(library, functionName));
}

// Loads the entry's library and finds its function; on success the entry keeps both.
bool Resolve(DllCommand& command) {
  if (IsEmpty(command.libraryName)) {
    // Each default library is loaded and, unless it has the function, freed again; the first hit
    // ends the search and keeps its handle.
    for (const wchar_t* name : kDefaultLibraries) {
      HMODULE library = LoadSystemLibrary(name);
      void* address = FindFunction(library, command.functionName);
      if (address != nullptr) {
        command.library = library;
        command.address = address;
        return true;
      }
      if (library != nullptr) FreeLibrary(library);
    }
    return false;
  }
  std::wstring name = WideFromGbk(command.libraryName);
  // A colon marks a given path, which is loaded with the normal search; any other name goes to
  // LoadSystemLibrary.
  bool givenPath = std::strchr(command.libraryName, ':') != nullptr;
  HMODULE library = givenPath ? LoadLibraryW(name.c_str()) : LoadSystemLibrary(name);
  void* address = FindFunction(library, command.functionName);
  if (address == nullptr) {
    if (library != nullptr) FreeLibrary(library);
    return false;
  }
  command.library = library;
  command.address = address;
  return true;
}

[[noreturn]] void ReportNotFound(const char* libraryName, const char* functionName) {
  std::string function = functionName != nullptr ? functionName : "";
  std::string message = IsEmpty(libraryName)
                            ? kFunctionNotFound + function + kClosingQuote
                            : kLibraryFunctionNotFound + std::string(libraryName) + kInTheLibrary + function +
                                  kClosingQuote;
  ReportRuntimeErrorMessage(message.c_str());
}

}  // namespace

// Systems without the search flag (Windows 7 before its loader update) reject it; they get
// a full path, whose folder is then searched first for the library's own imports.
HMODULE LoadSystemLibrary(const std::wstring& name) {
  HMODULE library = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Only ERROR_INVALID_PARAMETER, the rejection of the flag, leads to the fallback; any other
  // failure returns null.
  if (library != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return library;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A length of MAX_PATH or more means the folder did not fit in the buffer.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryExW((std::wstring(folder, length) + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void InitialiseDllCommands(std::uint32_t count, const char* const* libraryNames, const char* const* functionNames) {
  // The old table's libraries are freed before it is cleared, or their handles would be lost.
  FreeDllCommandLibraries();
  dllCommands.clear();
  for (std::uint32_t i = 0; i < count; ++i)
    dllCommands.push_back(DllCommand{libraryNames[i], functionNames[i], nullptr, nullptr});
}

void* ResolveDllCommand(std::uint32_t index) {
  // An index past the table is reported with both names empty.
  if (index >= dllCommands.size()) ReportNotFound(nullptr, nullptr);
  DllCommand& command = dllCommands[index];
  if (command.address == nullptr && !Resolve(command)) ReportNotFound(command.libraryName, command.functionName);
  return command.address;
}

void FreeDllCommandLibraries() {
  for (DllCommand& command : dllCommands) {
    if (command.library != nullptr) FreeLibrary(command.library);
    // The entries stay in the table, so a later ResolveDllCommand loads their library again.
    command.library = nullptr;
    command.address = nullptr;
  }
}
