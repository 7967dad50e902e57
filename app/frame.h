#pragma once
// The application frame: owns the process from start to clean-up. The program reaches it
// through the entry table (app/program.h) and component libraries through FrameNotify;
// the parts of the window system below it never call it.
#include <windows.h>

#include <cstdint>

#include "app/program.h"

// The process start: instance initialisation, the program's start routine, clean-up.
// The program's WinMain calls it with its header and start routine.
int RunApplicationFrame(HINSTANCE instance, const ProgramHeader& header, ProgramStartRoutine start);

// Clean-up in its fixed order; runs once however often it is asked for.
void CleanUpFrame(int exitCode);
[[noreturn]] void ExitProgram(int exitCode);

// The frame's single notification entry for commands and controls.
std::intptr_t FrameNotify(int request, std::intptr_t first, std::intptr_t second);

// The codes of FrameNotify.
enum FrameRequest : int {
  kRequestDecodePicture = 1003,
  kRequestUnitDestroyed = 2000,
  kRequestLoadWindow = 2005,
  kRequestFindUnitQuietly = 2006,
  kRequestFindUnit = 2007,
  kRequestRaiseEvent = 2008,
  kRequestCheckFile = 2011,
  kRequestRegisterFile = 2012,
  kRequestUnregisterFile = 2013,
  kRequestEventSource = 2017,
  kRequestBlockEvents = 2009,
  kRequestUnblockEvents = 2010,
  kRequestAllocate = 2024,
  kRequestFree = 2025,
  kRequestResize = 2026,
  kRequestReportError = 2027,
  kRequestEndProgram = 2028,
  kRequestRaiseTypedEvent = 2031,
};
