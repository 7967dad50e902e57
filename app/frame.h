#pragma once
// The application frame: owns the process from start to clean-up. The program reaches it
// through the entry table (app/program.h); the frame's own parts reach it through these.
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

// Events reach handlers only while this is 0.
void BlockEvents();
void UnblockEvents();
bool EventsBlocked();

// Posts the quit message when the last loaded window is gone and the loop has started.
void OnTopLevelWindowDestroyed();

// The program header's configuration words, as the frame keeps them.
std::uint32_t FrameConfigurationWord(int word);

// Runs the message loop until this modal window is gone (or a quit message waits).
void RunModalLoop(std::uint32_t windowId);
// A window went: if it was the current modal window, its loop ends.
void OnModalWindowGone(std::uint32_t windowId);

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
