#pragma once
// Event dispatch and property access: handlers are found by (window id, unit id, event
// index) and properties are reached by (window id, unit id, property index), never by
// pointers; the method commands reach live windows and controls the same way.
#include <windows.h>

#include <cstdint>

#include "app/events.h"
#include "commands/values.h"

std::uint64_t GetUnitProperty(std::uint32_t windowId, std::uint32_t unitId, int index, int element);
void SetUnitProperty(std::uint32_t windowId, std::uint32_t unitId, int index, int element, std::uint32_t valueLow,
                     std::uint32_t valueHigh);

// Request 2007: the live window of a unit; a unit that does not exist or is not loaded
// ends the program. Request 2006 answers null instead.
HWND FindLiveUnit(std::uint32_t windowId, std::uint32_t unitId);
HWND FindLiveUnitQuietly(std::uint32_t windowId, std::uint32_t unitId);

// Request 2005: the record `Load` hands the frame.
struct LoadRequest {
  std::uint32_t windowId;
  HWND owner;
  std::int32_t modal;
};
std::intptr_t LoadWindowRequest(const LoadRequest& request);

// The method commands of the window type; the controls' methods live with their types.
void LoadCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void DestroyCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
