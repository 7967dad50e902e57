#pragma once
// The boundary between the frame and the program: the fixed records the program
// supplies and the frame reads at start, and the frame's entry table it calls back.
#include <cstddef>
#include <cstdint>

#include "commands/values.h"

using FrameNotifyRoutine = std::intptr_t (*)(int request, std::intptr_t first, std::intptr_t second);

// One per component library. The frame uses only the notification routine: code 1 at
// start hands over FrameNotify, code 6 at clean-up says the program is ending.
struct ComponentLibraryDescriptor {
  std::uint32_t magic;  // kComponentLibraryMagic
  const char* identifier;
  std::uint32_t version[2];
  const char* title;
  std::uint32_t typeCount;
  const struct TypeDescriptor* const* types;  // type number n at n - 1; null where unused
  std::uint32_t commandCount;
  const CommandFunction* commands;
  void (*notify)(int code, FrameNotifyRoutine frameNotify);
};
constexpr std::uint32_t kComponentLibraryMagic = 0x01312D65;

// The codes of a component library's notification routine.
enum LibraryNotification : int { kLibraryStarting = 1, kLibraryEnding = 6 };

// Fields that the format keeps 32 bits wide stay so; those that carry addresses are
// pointer-sized, so one header record serves the 32- and the 64-bit build.
struct ProgramHeader {
  std::uint32_t configuration[3];
  const void* codeBase;  // event handler offsets in the window description count from here
  std::uint32_t handlerSlotCount;  // slots of the handler table at codeBase; offsets must name one
  const void* constantData;
  std::uint32_t constantDataLength;
  const void* windowDescription;
  std::uint32_t windowDescriptionLength;
  std::uint32_t componentLibraryCount;
  const ComponentLibraryDescriptor* const* componentLibraries;
  std::uint32_t dllCommandCount;
  const char* const* dllLibraryNames;  // an empty name searches the default system libraries
  const char* const* dllFunctionNames;
};

// The program's start routine: it initialises the frame, loads its start window and
// runs the message loop through the entry table, then returns.
using ProgramStartRoutine = int (*)();

// Runtime services reached through CallRuntimeService.
enum RuntimeService : int {
  kServiceSetExitRoutine = 3,
  kServiceInitialiseFrame = 6,
};

// The 13 operations through which the program's code reaches the frame, in slot order.
struct FrameEntryTable {
  void (*ReportRuntimeError)(int code);  // does not return
  // Resolves DLL command `index` (cached) and answers its address; the caller makes the
  // call with the function's own signature, so it behaves as a direct call.
  void* (*CallDllCommand)(std::uint32_t index);
  void (*CallCommandAlternate)(CommandFunction command, int argumentCount, const ArgumentTriple* arguments,
                            CommandResult* result);
  void (*CallCommand)(CommandFunction command, int argumentCount, const ArgumentTriple* arguments,
                      CommandResult* result);
  std::uint64_t (*GetUnitProperty)(std::uint32_t windowId, std::uint32_t unitId, int index, int element);
  void (*SetUnitProperty)(std::uint32_t windowId, std::uint32_t unitId, int index, int element,
                          std::uint32_t valueLow, std::uint32_t valueHigh);
  void* (*AllocMemory)(std::size_t size);
  void* (*ResizeMemory)(void* block, std::size_t size);
  void (*FreeMemory)(void* block);
  void (*ExitProgram)(int exitCode);  // does not return
  void (*RunMessageLoop)();
  void (*LoadStartWindow)(std::uint32_t windowId);  // failure does not return
  std::intptr_t (*CallRuntimeService)(int service, std::intptr_t argument);
};

extern const FrameEntryTable frame;
