#pragma once
// Event dispatch and property access: handlers are found by (window id, unit id, event
// index) and properties are reached by (window id, unit id, property index), never by
// pointers; the method commands reach live windows and controls the same way.
#include <windows.h>

#include <cstdint>

#include "commands/values.h"

// The plain event record a raiser hands the frame (request 2008).
struct PlainEventRecord {
  std::uint32_t windowId;
  std::uint32_t unitId;
  std::int32_t eventIndex;
  std::int32_t argumentCount;
  std::uint32_t arguments[5];
  std::int32_t resultPresent;
  std::int32_t result;
};

// The typed event record (request 2031): arguments as four words each (value low, value
// high, tag, flags), and a 64-bit result.
struct TypedEventArgument {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t tag;
  std::uint32_t flags;  // bit 0 by reference, bit 1 two-word value
};
struct TypedEventRecord {
  std::uint32_t windowId;
  std::uint32_t unitId;
  std::int32_t eventIndex;
  std::int32_t argumentCount;
  TypedEventArgument arguments[12];
  std::int32_t resultPresent;
  std::uint64_t result;
};

// Requests 2008 and 2031: 1 when a handler ran. The program's handlers take no
// arguments and return no value, so neither form passes or answers any.
std::intptr_t RaisePlainEvent(PlainEventRecord& record, bool wantResult);
std::intptr_t RaiseTypedEvent(TypedEventRecord& record, bool wantResult);
// Request 2017: the unit whose handler is running; false when none is.
bool GetEventSource(std::uint32_t source[2]);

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
