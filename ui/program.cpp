// The program's own start and exit: its global tables, the program header the frame
// reads, and the start routine that loads the main window and runs the loop.
#include <cstdint>
#include <cstring>
#include <float.h>

#include "app/program.h"

namespace {

constexpr std::uint32_t kMainWindowId = 0x52010001;

// The program's literals. Literal texts and the empty byte set are handed to commands
// as pointers into this block, which FreeMemory ignores.
struct ConstantData {
  char emptyText[4];
  std::uint32_t emptyBytes[2];  // dimension count 1, length 0
};
const ConstantData kConstantData = {{0}, {1, 0}};

// The two global arrays: one dimension, 8 and 28 words, zero-filled at start.
std::uint32_t* bagRecordPrefix = nullptr;
std::uint32_t* itemCatalogue = nullptr;

std::uint32_t* AllocateWordArray(std::uint32_t count) {
  std::size_t size = (2 + count) * sizeof(std::uint32_t);
  auto* array = static_cast<std::uint32_t*>(frame.AllocMemory(size));
  std::memset(array, 0, size);
  array[0] = 1;
  array[1] = count;
  return array;
}

void ExitRoutine() {
  frame.FreeMemory(bagRecordPrefix);
  frame.FreeMemory(itemCatalogue);
  bagRecordPrefix = nullptr;
  itemCatalogue = nullptr;
}

int StartupSubroutine() { return 0; }

}  // namespace

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07},
    nullptr,
    &kConstantData,
    sizeof kConstantData,
    nullptr,
    0,
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
};

int ProgramStartRoutine() {
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  _fpreset();
  bagRecordPrefix = AllocateWordArray(8);
  itemCatalogue = AllocateWordArray(28);
  frame.CallRuntimeService(kServiceSetExitRoutine, reinterpret_cast<std::intptr_t>(ExitRoutine));
  StartupSubroutine();
  frame.LoadStartWindow(kMainWindowId);
  frame.RunMessageLoop();
  return 0;
}
