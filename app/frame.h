#pragma once
// The application frame: owns the process from start to clean-up. The program reaches it
// through the entry table (app/program.h); the frame's own parts reach it through these.
#include <windows.h>

#include <cstdint>

// The process start: instance initialisation, the program's start routine, clean-up.
int RunApplicationFrame(HINSTANCE instance);

// Clean-up in its fixed order; runs once however often it is asked for.
void CleanUpFrame(int exitCode);
[[noreturn]] void ExitProgram(int exitCode);

// The frame's single notification entry for commands and controls.
std::intptr_t FrameNotify(int request, std::intptr_t first, std::intptr_t second);

// Events reach handlers only while this is 0.
void BlockEvents();
void UnblockEvents();
bool EventsBlocked();

// Posts the quit message when the last loaded window is gone and the loop has started.
void OnTopLevelWindowDestroyed();

enum FrameRequest : int {
  kRequestBlockEvents = 2009,
  kRequestUnblockEvents = 2010,
  kRequestAllocate = 2024,
  kRequestFree = 2025,
  kRequestResize = 2026,
  kRequestReportError = 2027,
  kRequestEndProgram = 2028,
};
