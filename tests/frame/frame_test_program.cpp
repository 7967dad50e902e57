// A program of its own over the real frame, for tests of start-up and exit that the
// editor cannot show: its first argument names what it does after InitialiseFrame,
// and its exit routine leaves a line in the file named by the second argument.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/frame.h"
#include "app/program.h"

namespace {

const char kConstantData[] = "abc\0";
std::string markerPath;

void ExitRoutine() {
  if (FILE* marker = std::fopen(markerPath.c_str(), "ab")) {
    std::fputs("exit routine ran\n", marker);
    std::fclose(marker);
  }
}

}  // namespace

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07}, nullptr, 0, kConstantData, sizeof kConstantData, nullptr, 0, 0, nullptr, 0, nullptr, nullptr,
};

int StartProgram() {
  std::string scenario = __argc > 1 ? __argv[1] : "";
  markerPath = __argc > 2 ? __argv[2] : "exit-routine.log";
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  frame.CallRuntimeService(kServiceSetExitRoutine, reinterpret_cast<std::intptr_t>(ExitRoutine));
  if (scenario == "start-window") frame.LoadStartWindow(0x52010001);
  if (scenario == "runtime-error") frame.ReportRuntimeError(4);
  if (scenario == "exit-program") frame.ExitProgram(7);
  // With no window alive the loop returns at once and the orderly exit follows.
  frame.RunMessageLoop();
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunApplicationFrame(instance, kProgramHeader, StartProgram);
}
