// A program whose window description is cut short: the frame must refuse it at start.
#include "app/frame.h"
#include "app/program.h"

namespace {
// A window table that promises one window, then ends.
const unsigned char kBrokenDescription[] = {8, 0, 0, 0, 1, 0, 1, 0x52, 0, 0, 0, 0, 0, 0};
}  // namespace

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07}, nullptr, 0, nullptr, 0, kBrokenDescription, sizeof kBrokenDescription, 0, nullptr, 0, nullptr,
    nullptr,
};

int StartProgram() {
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  frame.LoadStartWindow(0x52010001);
  frame.RunMessageLoop();
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunApplicationFrame(instance, kProgramHeader, StartProgram);
}
