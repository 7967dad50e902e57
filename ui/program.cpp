// The program's own start and exit around the frame: the program header the frame
// reads, its global tables, and the start routine that loads the main window and runs
// the loop.
#include <float.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "app/frame.h"
#include "app/program.h"
#include "commands/dll_commands.h"
#include "controls/component_libraries.h"
#include "description/handler_table.h"
#include "ui/program.h"
#include "ui/units.h"

namespace {

// The program's literals: the empty text and the empty byte set are handed to commands
// as pointers into this block, which FreeMemory ignores.
struct ConstantData {
  char emptyText[4];
  std::uint32_t emptyBytes[2];  // dimension count 1, length 0
};
const ConstantData kConstantData = {{0}, {1, 0}};

// The DLL commands; an empty library name searches the default system libraries.
enum DllCommand : std::uint32_t { kLoadLibrary, kGetProcAddress, kCopyText, kCopyTextAgain, kCallWindowProc };
const char* const kDllLibraries[] = {"", "", "", "", ""};
const char* const kDllFunctions[] = {"LoadLibraryA", "GetProcAddress", "lstrcpyn", "lstrcpyn", "CallWindowProcA"};

// The hexadecimal reader through the system's StrToIntExA, reached by the DLL commands.
// The library is named by its full path in the system folder, so that no file of that
// name beside the program is ever loaded in its place.
std::int32_t ReadHexTextThroughSystem(const char* text) {
  char systemFolder[MAX_PATH] = {};
  GetSystemDirectoryA(systemFolder, MAX_PATH);
  std::string library = std::string(systemFolder) + "\\shlwapi.dll";
  auto module = CallDllCommand<HMODULE>(kLoadLibrary, library.c_str());
  auto function = CallDllCommand<FARPROC>(kGetProcAddress, module, "StrToIntExA");
  if (function == nullptr) return ParseHexText(text);
  using StrToIntExFunction = BOOL(WINAPI*)(LPCSTR, DWORD, int*);
  auto strToIntEx = reinterpret_cast<StrToIntExFunction>(reinterpret_cast<void*>(function));
  int value = 0;
  strToIntEx(text, 1 /* STIF_SUPPORT_HEX */, &value);
  return value;
}

void ExitRoutine() { FreeItemTables(Editor()); }

int StartupSubroutine() { return 0; }

}  // namespace

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07},
    kHandlerTable,
    kHandlerCount,
    &kConstantData,
    sizeof kConstantData,
    kWindowDescription,
    kWindowDescriptionLength,
    kComponentLibraryCount,
    kComponentLibraries,
    sizeof kDllFunctions / sizeof kDllFunctions[0],
    kDllLibraries,
    kDllFunctions,
};

int StartProgram() {
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  _fpreset();
  AllocateItemTables(Editor());
  Editor().hexTextReader = ReadHexTextThroughSystem;
  frame.CallRuntimeService(kServiceSetExitRoutine, reinterpret_cast<std::intptr_t>(ExitRoutine));
  StartupSubroutine();
  frame.LoadStartWindow(units::kMainWindow);
  OpenSaveGivenAtStart();
  frame.RunMessageLoop();
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunApplicationFrame(instance, kProgramHeader, StartProgram);
}
